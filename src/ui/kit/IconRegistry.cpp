/*
 * Maps the windows' dotted symbol names to ligature names through one static table and turns them
 * into glyphs. font builds the icon font, and draw paints a ligature centred in a rectangle.
 * pixmap paints into a transparent square pixmap at a given device pixel ratio, and icon bundles
 * the 1x and 2x pixmaps. An unknown name makes draw return early, so pixmap and icon stay
 * transparent.
 */
#include "IconRegistry.h"

#include "Theme.h"

#include <QHash>
#include <QPainter>

#include <utility>

namespace {

// Symbol name -> Material Icons ligature. Filled and outlined forms share a
// glyph where the font has only one.
const QHash<QString, QString> &table()
{
    // Built once, on the first call, from the rows below; C++ runs a function-local static's
    // initializer a single time, even when first calls are concurrent.
    static const QHash<QString, QString> map = [] {
        // Several symbols may share one glyph; a symbol listed twice would keep its last row,
        // since insert replaces the earlier value.
        const std::pair<const char *, const char *> rows[] = {
            {"arrow.down.circle.fill", "arrow_circle_down"},
            {"arrow.down.doc", "file_download"},
            {"arrow.right", "arrow_forward"},
            {"arrow.right.square", "exit_to_app"},
            {"arrow.right.square.fill", "exit_to_app"},
            {"arrow.triangle.2.circlepath", "sync"},
            {"arrow.triangle.branch", "call_split"},
            {"arrow.up.forward.app", "open_in_new"},
            {"arrow.up.right.square", "open_in_new"},
            {"arrow.uturn.backward", "undo"},
            {"calendar", "calendar_today"},
            {"calendar.badge.clock", "date_range"},
            {"calendar.badge.exclamationmark", "event_busy"},
            {"camera", "photo_camera"},
            {"chart.bar", "bar_chart"},
            {"chart.bar.fill", "bar_chart"},
            {"checkmark", "check"},
            {"checkmark.circle", "check_circle_outline"},
            {"checkmark.circle.fill", "check_circle"},
            {"checkmark.shield", "verified_user"},
            {"checkmark.shield.fill", "verified_user"},
            {"chevron.down", "expand_more"},
            {"chevron.up", "expand_less"},
            {"clock", "schedule"},
            {"clock.badge.checkmark", "alarm_on"},
            {"doc", "insert_drive_file"},
            {"doc.badge.gearshape", "summarize"},
            {"doc.on.doc", "content_copy"},
            {"doc.on.doc.fill", "file_copy"},
            {"doc.text", "description"},
            {"doc.text.magnifyingglass", "find_in_page"},
            {"exclamationmark.shield.fill", "gpp_maybe"},
            {"exclamationmark.triangle", "warning_amber"},
            {"exclamationmark.triangle.fill", "warning"},
            {"externaldrive.badge.exclamationmark", "disc_full"},
            {"externaldrive.fill", "storage"},
            {"eye", "visibility"},
            {"eye.fill", "visibility"},
            {"folder", "folder"},
            {"folder.badge.plus", "create_new_folder"},
            {"folder.fill", "folder"},
            {"gauge.high", "speed"},
            {"gearshape", "settings"},
            {"hand.raised.slash", "do_not_touch"},
            {"info.circle", "info_outline"},
            {"lightbulb", "lightbulb"},
            {"line.3.horizontal.decrease.circle", "filter_list"},
            {"line.3.horizontal.decrease.circle.fill", "filter_alt"},
            {"location", "near_me"},
            {"location.fill", "near_me"},
            {"location.slash", "near_me_disabled"},
            {"lock.fill", "lock"},
            {"magnifyingglass", "search"},
            {"map", "map"},
            {"pencil", "edit"},
            {"pencil.and.list.clipboard", "edit_note"},
            {"person.2", "group"},
            {"photo", "photo"},
            {"photo.badge.arrow.down", "add_photo_alternate"},
            {"photo.on.rectangle", "collections"},
            {"photo.on.rectangle.angled", "perm_media"},
            {"photo.stack", "photo_library"},
            {"play.fill", "play_arrow"},
            {"plus", "add"},
            {"plus.circle.fill", "add_circle"},
            {"questionmark.circle", "help_outline"},
            {"questionmark.circle.fill", "help"},
            {"record.circle", "radio_button_checked"},
            {"rectangle.3.group", "dashboard"},
            {"ruler", "straighten"},
            {"sdcard", "sd_card"},
            {"sdcard.fill", "sd_card"},
            {"shield.checkered", "security"},
            {"slider.horizontal.3", "tune"},
            {"sparkles", "auto_awesome"},
            {"square.and.arrow.down", "save_alt"},
            {"stop.fill", "stop"},
            {"wand.and.stars", "auto_fix_high"},
            {"wrench.and.screwdriver", "handyman"},
            {"xmark", "close"},
            {"xmark.circle.fill", "cancel"},
            {"xmark.shield.fill", "gpp_bad"},
        };
        QHash<QString, QString> m;
        for (const auto &[symbol, glyph] : rows)
            m.insert(QString::fromLatin1(symbol), QString::fromLatin1(glyph));
        return m;
    }();
    return map;
}

} // namespace

QString IconRegistry::fontFamily()
{
    return QStringLiteral("Material Icons");
}

QFont IconRegistry::font(int size)
{
    // Runs on every call, before the font is built from the family name.
    Theme::ensureFonts();
    QFont font(fontFamily());
    font.setPixelSize(size);
    // Glyphs missing from the chosen font are not filled in from other fonts.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString IconRegistry::ligature(const QString &symbolName)
{
    // QHash::value returns an empty string for a name not in the table, which draw treats as
    // unknown.
    return table().value(symbolName);
}

bool IconRegistry::contains(const QString &symbolName)
{
    return table().contains(symbolName);
}

QStringList IconRegistry::symbolNames()
{
    // Hash order is arbitrary, so the keys are sorted to give a stable list.
    QStringList names = table().keys();
    names.sort();
    return names;
}

void IconRegistry::draw(QPainter &painter, const QRectF &rect, const QString &symbolName, const QColor &color, int size)
{
    const QString glyph = ligature(symbolName);
    // Also skips a zero or negative size, which setPixelSize does not accept.
    if (glyph.isEmpty() || size <= 0)
        return;
    // save and restore leave the caller's font and pen as they were.
    painter.save();
    painter.setFont(font(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph);
    painter.restore();
}

QPixmap IconRegistry::pixmap(const QString &symbolName, int size, const QColor &color, qreal devicePixelRatio)
{
    // The backing store is in device pixels: size 16 at ratio 2 gives 32 by 32, which
    // setDevicePixelRatio then presents as 16 by 16 logical pixels.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawn in logical coordinates, with the font at `size` pixels filling the square.
    draw(painter, QRectF(0, 0, size, size), symbolName, color, size);
    return pm;
}

QIcon IconRegistry::icon(const QString &symbolName, int size, const QColor &color)
{
    QIcon icon;
    // One pixmap per ratio; QIcon picks the one that matches the screen's device pixel ratio.
    icon.addPixmap(pixmap(symbolName, size, color, 1.0));
    icon.addPixmap(pixmap(symbolName, size, color, 2.0));
    return icon;
}
