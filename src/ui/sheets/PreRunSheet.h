#pragma once
// The frame shared by the two pre-run sheets: a header with a symbol, a
// title, a subtitle and "✕"; a scrolling body with the bullet section, an
// optional move-mode warning box and the settings section; a footer with two
// lines of text and the sheet's buttons. The sheet shows what it is given and
// hands every decision to its owner.
// Every way out closes the sheet and emits one signal (see DecisionSheet).

#include "PreRunTexts.h"
#include "DecisionSheet.h"

#include <QList>

#include <functional>

class FlatButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class PreRunSheet : public DecisionSheet
{
    Q_OBJECT
public:
    // What the sheet shows now (tests read these).
    const QList<PreRunBullet> &shownBullets() const { return m_bullets; }
    const QList<PreRunSettingRow> &shownRows() const { return m_rows; }
    bool warningBoxShown() const;
    QString subtitle() const;
    FlatButton *closeButton() const { return m_close; }
    // The scrolling body: a Tab stop (the keys scroll it), named for what it
    // holds, described by its bullets.
    QScrollArea *body() const { return m_body; }

protected:
    struct Texts {
        QString symbol;      // header symbol
        QString title;       // "NORMAL RUN"
        QString subtitle;
        QString bulletsHeader; // "WHAT WILL HAPPEN"
        QString footerTitle;
        QString footerHint;
    };
    PreRunSheet(const Texts &texts, QWidget *parent);

    void setSubtitle(const QString &text);
    // Also the body's description to assistive technology.
    void setBullets(const QList<PreRunBullet> &bullets);
    void setSettingsRows(const QList<PreRunSettingRow> &rows);
    void setWarningBoxShown(bool shown);
    // Adds a footer button (left to right) that finishes the sheet with
    // `emitDecision`.
    void addFooterButton(FlatButton *button, std::function<void()> emitDecision);
private:
    // Builders of the sheet's sections, called once, top to bottom, by the
    // constructor; the order they create controls in is the Tab order.
    QWidget *buildHeader(const Texts &texts);
    QScrollArea *buildBody(const Texts &texts);
    QVBoxLayout *buildBulletSection(const Texts &texts, QWidget *body);
    QVBoxLayout *buildSettingsSection(QWidget *body);
    QWidget *buildFooter(const Texts &texts);

    QList<PreRunBullet> m_bullets;
    QList<PreRunSettingRow> m_rows;
    QLabel *m_subtitle = nullptr;
    FlatButton *m_close = nullptr;
    QScrollArea *m_body = nullptr;
    QVBoxLayout *m_bulletList = nullptr;
    QVBoxLayout *m_rowList = nullptr;
    QFrame *m_warningBox = nullptr;
    QHBoxLayout *m_footerButtons = nullptr;
};

// Footer button looks shared by the pre-run sheets.
namespace PreRunButtons {
// "CANCEL": grey text, outlined.
FlatButton *cancel(QWidget *parent);
// Accent-filled with a symbol: "RUN NOW", "RUN DRY RUN".
FlatButton *primary(const QString &symbol, const QString &text, int horizontalPadding, QWidget *parent);
// Accent text and symbol, accent outline at half strength: "SWITCH TO DRY RUN".
FlatButton *outlinedAccent(const QString &symbol, const QString &text, QWidget *parent);
} // namespace PreRunButtons
