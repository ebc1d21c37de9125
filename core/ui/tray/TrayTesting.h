#pragma once

// A song with one guitar track and a view of it, for the tray's tests.

#include "core/app/Preferences.h"
#include "core/edit/Editor.h"
#include "core/model/DocumentTesting.h"
#include "core/ui/frame/InputEvent.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/tray/Tray.h"

namespace kv {

struct TraySong {
    TestDocument doc;
    Editor editor;
    SongUiState song = {};
    KVView view;
    uint32_t track = 0, voice = 0, clip = 0, placement = 0;
    uint64_t selection[8] = {};

    explicit TraySong(Allocator* allocator = nullptr) {
        track = doc.d.addStringTrack("Guitar", 0);
        voice = doc.d.addVoice(track);
        clip = doc.d.addClip(track, 7680);
        placement = doc.d.addPlacement(voice, clip, 0);
        editor.init(&doc.d);
        initSongView(&view, &doc.d, &editor, &song, nullptr, allocator);
        view.paneKind = kPaneTracks;
    }
    ~TraySong() {
        KVView::close(&view);
        editor.free();
    }
    void phone(float w, float h) {
        view.layoutClass = kLayoutPhone;
        KVView::resize(&view, w, h);
    }
    // A tablet worked by touch (touch setting always).
    void touchTablet(float w, float h) {
        view.layoutClass = kLayoutTablet;
        view.touchMode = 2;
        KVView::resize(&view, w, h);
    }
    void select(const uint64_t* notes, uint32_t n) {
        for (uint32_t i = 0; i < n && i < 8; ++i) selection[i] = notes[i];
        song.selectedEntities = selection;
        song.selectedEntityCount = n;
        ++song.selectionRevision;
    }
};

// Restores the process-wide preferences a test changed.
struct PreferencesGuard {
    Preferences saved = *preferences();
    ~PreferencesGuard() { setPreferences(&saved); }
    void trayPosition(uint8_t position) {
        Preferences p = *preferences();
        p.trayPosition = position;
        setPreferences(&p);
    }
};

inline InputEvent pointerEvent(uint8_t type, float x, float y, uint8_t pointer = kPointerTouch) {
    InputEvent e = {};
    e.type = type;
    e.pointer = pointer;
    e.x = x;
    e.y = y;
    return e;
}

}  // namespace kv
