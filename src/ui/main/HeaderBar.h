#pragma once
// The 36-high bar across the top of the main window: the word-mark and the
// version box (a click asks for the changelog), the title "PHOTO ORGANIZER",
// the floppy-mode marker while that hidden mode is on (a click turns it off),
// the help button and the status pill. The window manager draws the title
// bar above it, so the bar keeps no room for title-bar buttons.

#include <QWidget>

class FlatButton;
class OrganizerEngine;
class SettingsStore;
class StatusPillView;

class HeaderBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 36;

    HeaderBar(OrganizerEngine *engine, SettingsStore *settings, QWidget *parent = nullptr);

    FlatButton *versionBox() const { return m_versionBox; }
    FlatButton *floppyMarker() const { return m_floppy; }
    FlatButton *helpButton() const { return m_help; }
    StatusPillView *statusPill() const { return m_pill; }

public slots:
    void refresh();

signals:
    void changelogRequested();
    void helpRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsStore *m_settings;
    FlatButton *m_versionBox;
    FlatButton *m_floppy;
    FlatButton *m_help;
    StatusPillView *m_pill;
};
