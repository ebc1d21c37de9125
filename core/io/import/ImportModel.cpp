#include "core/io/import/ImportModel.h"

#include <cstring>

namespace kv {

namespace {

template <class T>
T* reserveZeroed(Array<T>* array) {
    return array->pushZeroed(1);
}

}  // namespace

void initImportScore(ImportScore* model, Allocator* allocator) {
    model->bars.init(allocator);
    model->tracks.init(allocator);
    model->notes.init(allocator);
    model->tempos.init(allocator);
    model->automations.init(allocator);
    model->markers.init(allocator);
    model->chords.init(allocator);
    model->tuplets.init(allocator);
    model->slurs.init(allocator);
    model->barStarts.init(allocator);
    std::memset(model->title, 0, sizeof model->title);
    std::memset(model->artist, 0, sizeof model->artist);
    std::memset(model->subtitle, 0, sizeof model->subtitle);
    std::memset(model->composer, 0, sizeof model->composer);
    std::memset(model->arranger, 0, sizeof model->arranger);
}

void freeImportScore(ImportScore* model) {
    model->bars.free();
    model->tracks.free();
    model->notes.free();
    model->tempos.free();
    model->automations.free();
    model->markers.free();
    model->chords.free();
    model->tuplets.free();
    model->slurs.free();
    model->barStarts.free();
}

ImportBar* reserveImportBar(ImportScore* model) { return reserveZeroed(&model->bars); }
ImportTrack* reserveImportTrack(ImportScore* model) { return reserveZeroed(&model->tracks); }
ImportNote* reserveImportNote(ImportScore* model) { return reserveZeroed(&model->notes); }
ImportMarker* reserveImportMarker(ImportScore* model) { return reserveZeroed(&model->markers); }
ImportChord* reserveImportChord(ImportScore* model) { return reserveZeroed(&model->chords); }
ImportTuplet* reserveImportTuplet(ImportScore* model) { return reserveZeroed(&model->tuplets); }

}  // namespace kv
