// Guitar Pro files (3 to 8) of the shared test data imported into fresh
// songs through the one entry: time per file and throughput, one benchmark
// per file and one per format over all its files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/base/File.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/model/Document.h"

namespace {

std::string testdataDir() { return ZARN_TESTDATA_DIR; }

std::string readAll(const std::string& path) {
    uint64_t size = 0;
    void* block = kv::readWholeFile(path.c_str(), nullptr, &size);
    if (!block) return {};
    std::string out(static_cast<const char*>(block), size);
    kv::defaultAllocator()->free(nullptr, block, size);
    return out;
}

void importFile(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        kv::Document doc;
        doc.init(nullptr);
        kv::ImportReport report{};
        benchmark::DoNotOptimize(kv::readGuitarPro(bytes.data(), bytes.size(), &doc, &report));
        doc.free();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// All files in a row: the median per file comes from the per-file runs.
void importAll(benchmark::State& state, const std::vector<std::string>& files) {
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& f : files) {
            kv::Document doc;
            doc.init(nullptr);
            kv::ImportReport report{};
            benchmark::DoNotOptimize(kv::readGuitarPro(f.data(), f.size(), &doc, &report));
            doc.free();
            bytes += int64_t(f.size());
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["files"] = double(files.size());
}

// The floor under every file: a fresh song made and freed.
void emptySong(benchmark::State& state) {
    for (auto _ : state) {
        kv::Document doc;
        doc.init(nullptr);
        benchmark::DoNotOptimize(&doc);
        doc.free();
    }
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<std::string> all;
    static std::map<std::string, std::vector<std::string>> byFormat;
    const std::string root = testdataDir();
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator(root, ec)) {
        if (!d.is_directory() || d.path().filename().string().rfind("guitarpro", 0) != 0) continue;
        for (const auto& e : std::filesystem::directory_iterator(d.path(), ec)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".gp3" || ext == ".gp4" || ext == ".gp5" || ext == ".gpx" || ext == ".gp")
                paths.push_back(e.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        std::string bytes = readAll(path);
        if (bytes.empty()) continue;
        all.push_back(bytes);
        byFormat[std::filesystem::path(path).extension().string().substr(1)].push_back(bytes);
        const std::string name = "import/" + path.substr(root.size() + 1);
        benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State& s) { importFile(s, bytes); });
    }
    benchmark::RegisterBenchmark("import/empty-song", emptySong);
    for (const auto& [format, files] : byFormat) {
        const std::vector<std::string>* list = &files;
        benchmark::RegisterBenchmark(("import/all-" + format).c_str(),
                                     [list](benchmark::State& s) { importAll(s, *list); });
    }
    benchmark::RegisterBenchmark("import/all", [](benchmark::State& s) { importAll(s, all); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
