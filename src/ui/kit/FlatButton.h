#pragma once
// The kit's painted push button: a flat rounded box with a monospaced label,
// used by every sheet and panel. It is never a default button, so Return in
// a text field presses nothing; Tab reaches it and Space presses it. Assistive
// technology sees a push button named by its text (or, for a button that shows
// only a symbol, by the accessible name its owner sets).

#include <QAbstractButton>
#include <QColor>

class FlatButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind {
        Primary,     // accent fill, dark text: the one action a sheet is for
        Secondary,   // bordered, primary text: CANCEL, CLOSE, BROWSE
        Quiet,       // text only, secondary colour: small links and "✕"
        Destructive, // bordered in the error colour
    };

    explicit FlatButton(const QString &text, QWidget *parent = nullptr, Kind kind = Kind::Secondary);
    explicit FlatButton(QWidget *parent = nullptr, Kind kind = Kind::Secondary);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    // Label size in pixels (default 11) and weight (default bold).
    void setLabelFont(int pixelSize, QFont::Weight weight);
    // Inner padding: horizontal and vertical, in pixels (defaults 14 and 7).
    void setPadding(int horizontal, int vertical);
    // Replaces the kind's colours where a Part names its own.
    void setColors(const QColor &text, const QColor &fill, const QColor &border);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyKindColors();

    Kind m_kind;
    int m_padX = 14;
    int m_padY = 7;
    QColor m_text;
    QColor m_fill;
    QColor m_border;
    bool m_hovered = false;
};
