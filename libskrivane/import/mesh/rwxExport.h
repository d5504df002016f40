// Writing every 3-D mesh of a project as one RenderWare clump, for the
// "Export as RWX model" command.
#pragma once

#include <wx/string.h>

#include <string>

class entityGroup;
struct projectData;

// Writes the meshes below the project's root group to path (UTF-8): 1; 5
// when the project holds no mesh (no file is then written); 18 or 20 when
// the file cannot be created or written (a file there before stays).
int exportRWX(const wxString &path, projectData *project);

// Appends the vertex and triangle lines of every mesh below group to out;
// *vertexNumber counts the vertex lines of the whole file. 1 when a mesh
// was written, else 5.
int writeRWXMeshes(std::string &out, entityGroup *group, unsigned long *vertexNumber);
