#pragma once
// The thin custom scroll bar drawn beside the window's scroll areas in place
// of the platform's: a 4-wide track ("333333") and, while part of the content
// is hidden, an accent thumb (75 % opacity). It shows only; it takes no input.
//
// The three values come from the scroll area's visible height C, its content
// height H and its scroll offset O (see values()).

#include <QWidget>

class QVariantAnimation;

class ScrollIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal minimumThumb = 24;
    static constexpr int trackWidth = 4;

    struct Values {
        qreal visibleFraction = 1;
        qreal thumbHeight = minimumThumb;
        qreal thumbOffset = 0;
    };
    // visible fraction v = min(C / H, 1) (min(C, 1) when H < 1); thumb
    // t = max(v × C, 24); offset O / (H − C) × (C − t) when H > C, else 0.
    static Values values(qreal containerHeight, qreal contentHeight, qreal scrollOffset);

    explicit ScrollIndicator(QWidget *parent = nullptr);

    void setValues(const Values &values);
    // values() of the given heights and offset.
    void setGeometryValues(qreal containerHeight, qreal contentHeight, qreal scrollOffset);
    const Values &currentValues() const { return m_values; }
    // Where the thumb is drawn now (it glides to a new offset in 0.08 s).
    qreal drawnThumbOffset() const { return m_drawnOffset; }
    bool thumbShown() const { return m_values.visibleFraction < 1; }

    QSize sizeHint() const override { return {trackWidth, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Values m_values;
    qreal m_drawnOffset = 0;
    QVariantAnimation *m_glide;
};
