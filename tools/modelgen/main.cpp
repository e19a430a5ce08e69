// Writes the game's models as binary glTF files into the folder given as the only argument.
// The output depends only on this source: the same build always writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Models.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: modelgen OUTPUT_FOLDER\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "modelgen: cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    int written = 0;
    for (const modelgen::Model& model : modelgen::BuildAllModels()) {
        std::string error;
        if (!model.document.WriteGlb(out / model.file, error)) {
            std::fprintf(stderr, "modelgen: %s\n", error.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("modelgen: %d models in %s\n", written, out.string().c_str());
    return 0;
}
