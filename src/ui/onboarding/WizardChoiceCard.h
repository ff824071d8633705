#pragma once
// A wizard card that is one of a set of exclusive choices: the card look of
// the wizard (padded 14, "0D0D0D", radius 4) around a title row and a bullet
// list, pressed anywhere to choose it. The chosen card is outlined and
// tinted in the accent colour and its title row ends in "✓ SELECTED"; the
// others keep the plain "1E1E1E" outline. Tab reaches it and Space chooses
// it; assistive technology sees a radio button named by its title, checked
// while chosen.

#include <QAbstractButton>

class QLabel;

class WizardChoiceCard : public QAbstractButton
{
    Q_OBJECT
public:
    WizardChoiceCard(const QString &icon, const QString &title, const QStringList &lines, bool chosen,
                     QWidget *parent = nullptr);

    bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_chosen;
};
