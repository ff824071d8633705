/*
 * Defines the theme's colour accessors, its font builders and the application's palette. Each
 * colour comes from a macro-built function that makes its QColor once, in a function-local static.
 * ensureFonts() registers the monospaced and icon families once per process, and mono() calls it
 * before building a font. applyApplicationLook() sets the Fusion style and a palette built from
 * these colours.
 */
#include "Theme.h"

#include "Color.h"
#include "IconRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

// Expands to one accessor per colour. The static is built on the first call, and the returned
// reference stays valid for the rest of the program.
#define BRINDELL_THEME_COLOR(name, hex)                                                                                \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = Color(QStringLiteral(hex));                                                        \
        return color;                                                                                                  \
    }

namespace Theme {

BRINDELL_THEME_COLOR(background, "0A0A0A")
BRINDELL_THEME_COLOR(panel, "111111")
BRINDELL_THEME_COLOR(hover, "161616")
BRINDELL_THEME_COLOR(inset, "0D0D0D")
BRINDELL_THEME_COLOR(border, "1E1E1E")
BRINDELL_THEME_COLOR(borderStrong, "2A2A2A")
BRINDELL_THEME_COLOR(accent, "F5C518")
BRINDELL_THEME_COLOR(accentTint, "1C1A00")
BRINDELL_THEME_COLOR(textPrimary, "E8E8E0")
BRINDELL_THEME_COLOR(textSecondary, "888880")
BRINDELL_THEME_COLOR(textDim, "444440")
BRINDELL_THEME_COLOR(success, "3D8B5E")
BRINDELL_THEME_COLOR(warning, "B8870A")
BRINDELL_THEME_COLOR(error, "C0392B")

namespace {

const QString monoFamily = QStringLiteral("JetBrains Mono");

// Returns early when the family is already known. Otherwise it adds every file that matches the
// filters in each folder; a missing folder lists no files. Failed additions are ignored, and only
// the lookup at the end decides the result.
bool loadFamily(const QString &family, const QStringList &folders, const QStringList &filters)
{
    if (QFontDatabase::families().contains(family))
        return true;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(filters, QDir::Files))
            QFontDatabase::addApplicationFont(dir.filePath(file));
    }
    return QFontDatabase::families().contains(family);
}

QFont makeFont(const QString &family, int size, QFont::Weight weight, qreal kerning)
{
    QFont font(family);
    font.setPixelSize(size);
    font.setWeight(weight);
    // Letter spacing is set only when it is non-zero, so other fonts keep the family's own
    // spacing.
    if (kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

} // namespace

bool ensureFonts()
{
    // This returns before the static below is reached, so a call made before the application
    // exists leaves the loading to a later call.
    if (!QGuiApplication::instance())
        return false;
    // Runs once; a false result is cached too, so a failed load is not tried again.
    static const bool ok = [] {
        const bool mono = loadFamily(monoFamily,
                                     {QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono"),
                                      QStringLiteral("/usr/local/share/fonts/truetype/jetbrains-mono")},
                                     {QStringLiteral("JetBrainsMono-*.ttf")});
        const bool icons = loadFamily(IconRegistry::fontFamily(),
                                      {QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont"),
                                       QStringLiteral("/usr/local/share/fonts/truetype/material-design-icons-iconfont")},
                                      {QStringLiteral("MaterialIcons-Regular.ttf")});
        return mono && icons;
    }();
    return ok;
}

QFont mono(int size, QFont::Weight weight, qreal kerning)
{
    ensureFonts();
    QFont font = makeFont(monoFamily, size, weight, kerning);
    // The style hint steers font matching toward a monospaced face when the family is missing.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont system(int size, QFont::Weight weight, qreal kerning)
{
    // This path does not call ensureFonts(); it takes the family of the platform's general font.
    return makeFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), size, weight, kerning);
}

QFont monoBody()
{
    // Built on the first call and reused after that.
    static const QFont font = mono(11);
    return font;
}

QFont monoSmall()
{
    static const QFont font = mono(10);
    return font;
}

QFont monoLarge()
{
    static const QFont font = mono(12);
    return font;
}

void applyApplicationLook(QApplication &app)
{
    ensureFonts();
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    // Starts from a default palette; only the roles listed below are set.
    QPalette p;
    const QColor disabledText = textDim();
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, textPrimary());
    p.setColor(QPalette::Base, inset());
    p.setColor(QPalette::AlternateBase, panel());
    p.setColor(QPalette::Text, textPrimary());
    p.setColor(QPalette::PlaceholderText, textDim());
    p.setColor(QPalette::Button, panel());
    p.setColor(QPalette::ButtonText, textPrimary());
    p.setColor(QPalette::BrightText, Color(QStringLiteral("FFFFFF")));
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, background());
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::ToolTipBase, Color(QStringLiteral("1A1A1A")));
    p.setColor(QPalette::ToolTipText, Color(QStringLiteral("E0E0DA")));
    p.setColor(QPalette::Light, borderStrong());
    p.setColor(QPalette::Midlight, borderStrong());
    p.setColor(QPalette::Mid, border());
    p.setColor(QPalette::Dark, inset());
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    // These come after the general settings, which apply to every colour group; set earlier, they
    // would be overwritten. Only these three text roles are dimmed when disabled.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    app.setPalette(p);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Starts from the widget's current palette so that its other roles stay. Both text roles are
    // set, so labels and text fields take the colour.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

} // namespace Theme
