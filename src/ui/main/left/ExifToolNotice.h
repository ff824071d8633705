#pragma once
// The notice in the left column while no ExifTool was found: what is lost, and
// a "More Info" button that unfolds the install guide (why the tool matters,
// four steps with two commands that can be copied, where it is looked for).
// The guide starts folded at every launch; whether it is open is the window's
// showExifToolGuide flag. Nothing is ever installed from here.

#include "WindowContext.h"

#include <QWidget>

class FlatButton;
class QLabel;
class SymbolImage;

class ExifToolNotice : public QWidget
{
    Q_OBJECT
public:
    static QString updateCommand() { return QStringLiteral("sudo apt update"); }
    static QString installCommand() { return QStringLiteral("sudo apt install libimage-exiftool-perl"); }

    explicit ExifToolNotice(const WindowContext &context, QWidget *parent = nullptr);

    FlatButton *moreInfoButton() const { return m_toggle; }
    QWidget *guide() const { return m_guide; }
    SymbolImage *chevron() const { return m_chevron; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildGuide();

    WindowContext m_context;
    FlatButton *m_toggle;
    SymbolImage *m_chevron;
    QWidget *m_guide;
};
