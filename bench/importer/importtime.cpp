// importtime.cpp - how long the Open Asset Import Library takes to import an object file.
//
//   kelmo-importtime FILE [N]
//
// Imports FILE N times (3 by default) with Assimp::Importer::ReadFile and no post-processing,
// each time with a fresh importer, and prints one line a time: "import MS VERTICES FACES".
// Its blocks come from fresh pages every time, as kelmo-bench's readings of the same file do
// (malloc's mmap threshold is held at its start value), so that both pay for new memory alike.
// Exits 1 when the importer refuses the file.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kelmo-importtime FILE [N]\n");
        return 2;
    }
    const int times = argc == 3 ? std::atoi(argv[2]) : 3;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    for (int k = 0; k < times; k++) {
        const auto start = std::chrono::steady_clock::now();
        size_t vertices = 0, faces = 0;
        {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(argv[1], 0);
            if (!scene) {
                std::fprintf(stderr, "kelmo-importtime: %s: %s\n", argv[1], importer.GetErrorString());
                return 1;
            }
            for (unsigned m = 0; m < scene->mNumMeshes; m++) {
                vertices += scene->mMeshes[m]->mNumVertices;
                faces += scene->mMeshes[m]->mNumFaces;
            }
            const auto end = std::chrono::steady_clock::now();
            std::printf("import %.3f %zu %zu\n", std::chrono::duration<double, std::milli>(end - start).count(),
                        vertices, faces);
        }
        std::fflush(stdout);
    }
    return 0;
}
