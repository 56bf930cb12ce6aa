// Small vector pictograms (phone, envelope, people, gear ...) drawn into a square.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

// The pictograms DrawGlyph knows. Close and Clear draw the same cross, Help and Info differ only
// in their letter, and None draws nothing.
enum class Glyph {
    None,
    Close,
    Minimise,
    Phone,
    HangUp,
    Envelope,
    People,
    History,
    Gear,
    Help,
    Search,
    Plus,
    ArrowLeft,
    ArrowRight,
    Backspace,
    Speaker,
    SpeakerOff,
    Mic,
    MicOff,
    Smiley,
    Picture,
    FontA,
    Tools,
    Money,
    Card,
    Chat,
    Person,
    Switch,
    Star,
    Diamond,
    Crown,
    Medal,
    Globe,
    Info,
    Clear
};

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour);
