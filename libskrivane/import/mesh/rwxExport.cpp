/*
 * Gathers the meshes of a project's element tree into one text in memory and writes it to disk in
 * a single step at the end. A recursive walk hands each mesh it meets to a writer that appends the
 * vertex lines first and the triangle lines after them. One running vertex count passes through
 * the whole walk, so the numbers continue from mesh to mesh.
 */
#include "import/mesh/rwxExport.h"

#include <cstdio>

#include "model/elements/entityGroup.h"
#include "model/files/safeFile.h"
#include "model/projectData.h"
#include "ruvo_error.h"

namespace {

// "%f" with a full stop whatever the locale.
void appendNumber(std::string &out, double v) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.6f", v);
    for (char *c = buf; *c; ++c)
        if (*c == ',') *c = '.';
    out += buf;
}

int writeMesh(std::string &out, entityBase *mesh, unsigned long *vertexNumber) {
    if ((!mesh->outputValid || !mesh->output) && mesh->geometry) mesh->refreshOutput(true, false);
    // Without output the geometry stands in; a mesh with neither array adds nothing and does not
    // count as written.
    const drvx_point *pts = mesh->output ? mesh->output : mesh->geometry;
    if (!pts) return RUVO_ERROR_NO_MORE_DATA;
    unsigned long triangles = 0;
    // A triangle takes four stored points and the fourth is not written: with pointCount 8 the
    // triangles start at points 0 and 4.
    for (uint32_t i = 0; i + 3 <= mesh->pointCount; i += 4) {
        for (uint32_t k = 0; k < 3; ++k) {
            out += "Vertex ";
            appendNumber(out, pts[i + k].x);
            out += ' ';
            appendNumber(out, pts[i + k].y);
            out += ' ';
            appendNumber(out, pts[i + k].z);
            out += "\r\n";
        }
        ++triangles;
    }
    for (unsigned long t = 0; t < triangles; ++t) {
        // Vertices are numbered from 1 and not shared: after two triangles *vertexNumber is 6, and
        // the next line reads "Triangle 7 8 9".
        const unsigned long k = *vertexNumber + 1;
        char line[96];
        snprintf(line, sizeof line, "Triangle %lu %lu %lu\r\n", k, k + 1, k + 2);
        out += line;
        *vertexNumber += 3;
    }
    return RUVO_OK;
}

}  // namespace

int writeRWXMeshes(std::string &out, entityGroup *group, unsigned long *vertexNumber) {
    int result = RUVO_ERROR_NO_MORE_DATA;
    if (!group) return result;
    for (entityBase *child : group->children) {
        if (child->type == ENTITY_TYPE_SLICE_MESH) {
            if (writeMesh(out, child, vertexNumber) == RUVO_OK) result = RUVO_OK;
        } else if (child->isGroupKind()) {
            if (writeRWXMeshes(out, static_cast<entityGroup *>(child), vertexNumber) == RUVO_OK) result = RUVO_OK;
            // A group can hold elements apart from its children; a null result here ends at the
            // check on top.
            if (writeRWXMeshes(out, child->getSubElements(), vertexNumber) == RUVO_OK) result = RUVO_OK;
        }
    }
    return result;
}

int exportRWX(const wxString &path, projectData *project) {
    if (!project || !project->rootGroup) return RUVO_ERROR_NO_MORE_DATA;
    std::string out = "ClumpBegin\r\n";
    unsigned long vertexNumber = 0;
    const int found = writeRWXMeshes(out, project->rootGroup, &vertexNumber);
    if (found != RUVO_OK) return found;
    out += "ClumpEnd\r\n";
    return replaceFileContents(path, out.data(), out.size(), 0644);
}
