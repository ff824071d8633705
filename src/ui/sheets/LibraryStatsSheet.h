#pragma once
// The read-only statistics of the last run: four summary cards, then files by
// year, camera, date source and file type as labelled bars with counts and
// shares. Built from a copy of the engine's LibraryStats; "✕", "CLOSE", Esc
// and closing the window close it and emit dismissRequested(). GUI thread.

#include "DecisionSheet.h"
#include "LibraryStatsRules.h"

class FlatButton;

// One bar row: label, bar, count and share of all files. Painted as one
// widget; assistive technology reads "<label>: <count> files, <share>%".
class StatBarRow : public QWidget
{
    Q_OBJECT
public:
    StatBarRow(const StatBarEntry &entry, std::int64_t maxCount, std::int64_t totalFiles, const QString &colorHex,
               QWidget *parent);

    const StatBarEntry &entry() const { return m_entry; }
    QString shareText() const;
    // The fill width at the current bar width.
    double fillWidth() const;
    // The bar's track: what is left of the row beside label, count and share.
    QRectF trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StatBarEntry m_entry;
    std::int64_t m_maxCount;
    std::int64_t m_totalFiles;
    QColor m_color;
};

class LibraryStatsSheet : public DecisionSheet
{
    Q_OBJECT
public:
    LibraryStatsSheet(const LibraryStats &stats, QWidget *parent);

    const LibraryStats &stats() const { return m_stats; }
    FlatButton *closeButton() const { return m_close; }
    FlatButton *closeFooterButton() const { return m_closeFooter; }

signals:
    // "✕", "CLOSE", Esc or closing the window.
    void dismissRequested();

protected:
    void emitCancel() override { emit dismissRequested(); }

private:
    LibraryStats m_stats;
    FlatButton *m_close;
    FlatButton *m_closeFooter;
};
