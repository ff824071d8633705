#pragma once
// The application's single dark look: the named palette and the monospaced
// fonts. Every colour here is opaque and made once, on first use.

#include <QColor>
#include <QFont>

class QApplication;
class QWidget;

namespace Theme {

const QColor &background();    // 0A0A0A window background, even plan rows, switch knob
const QColor &panel();         // 111111 panels and cards, odd plan rows
const QColor &hover();         // 161616 hovered rows and tabs
const QColor &inset();         // 0D0D0D header bars and inset fields
const QColor &border();        // 1E1E1E borders, dividers, the track of an off switch
const QColor &borderStrong();  // 2A2A2A stronger borders of the option and run controls
const QColor &accent();        // F5C518 the one accent colour
const QColor &accentTint();    // 1C1A00 dark background tinted with the accent hue
const QColor &textPrimary();   // E8E8E0
const QColor &textSecondary(); // 888880
const QColor &textDim();       // 444440 dim text and section headers
const QColor &success();       // 3D8B5E
const QColor &warning();       // B8870A
const QColor &error();         // C0392B

// Font weights by the names the views use: "heavy" is the font's ExtraBold.
inline constexpr QFont::Weight regular = QFont::Normal;
inline constexpr QFont::Weight medium = QFont::Medium;
inline constexpr QFont::Weight semibold = QFont::DemiBold;
inline constexpr QFont::Weight bold = QFont::Bold;
inline constexpr QFont::Weight heavy = QFont::ExtraBold;

// The monospaced family (JetBrains Mono) at `size` pixels, with the given
// weight and letter spacing (kerning) in pixels.
QFont mono(int size, QFont::Weight weight = regular, qreal kerning = 0);
// The platform's proportional UI font at `size` pixels.
QFont system(int size, QFont::Weight weight = regular, qreal kerning = 0);

QFont monoBody();  // 11: warning banners, the running status text, the token field
QFont monoSmall(); // 10: action badges and small texts of the naming, option and plan views
QFont monoLarge(); // 12: the status strip

// Makes sure the monospaced and icon families can be found; when the font
// configuration does not list them, loads them from the usual Debian font
// folders. Safe to call any number of times (after the application object
// exists). Returns false when a family is still missing.
bool ensureFonts();

// Installs the dark palette and the Fusion style on the application, so that
// plain Qt widgets (scroll bars, text fields, dialogs) match the theme.
void applyApplicationLook(QApplication &app);

// Sets the text colour of a label-like widget through its palette.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace Theme
