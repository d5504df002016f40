// The rows of the mesh formats in the dispatcher's table, registered when
// the engine is loaded.
#include "import/importDispatcher.h"
#include "import/mesh/mesh.h"
#include "import/mesh/meshAssimp.h"

namespace {

int sniffSTLText(const char *text, const wxString &) { return sniffSTL(text); }
int sniffOBJText(const char *text, const wxString &) { return sniffOBJ(text); }
int sniffOFFText(const char *text, const wxString &) { return sniffOFF(text); }
int sniffPLYText(const char *text, const wxString &) { return sniffPLY(text); }
int sniffRWXText(const char *text, const wxString &) { return sniffRWX(text); }
int sniff3DSText(const char *text, const wxString &) { return sniff3DS(text); }

struct meshFormatRows {
    meshFormatRows() {
        setImportFormat(IMPORT_FORMAT_STL, &sniffSTLText, &importSTL);
        setImportFormat(IMPORT_FORMAT_OBJ, &sniffOBJText, &importOBJ);
        setImportFormat(IMPORT_FORMAT_OFF, &sniffOFFText, &importOFF);
        setImportFormat(IMPORT_FORMAT_PLY, &sniffPLYText, &importPLY);
        setImportFormat(IMPORT_FORMAT_RWX, &sniffRWXText, &importRWX);
        setImportFormat(IMPORT_FORMAT_3DS, &sniff3DSText, &import3DS);
        // Packages have no content test: their suffix brings them.
        setImportFormat(IMPORT_FORMAT_3MF, nullptr, &import3MF);
        setImportFormat(IMPORT_FORMAT_MESH_LIBRARY, nullptr, &importAssimp);
    }
} registerMeshFormats;

}  // namespace
