#pragma once
// One row of the help sheet's topic list: the topic's symbol in a 16-pixel
// frame and its title; accent symbol, bright title and a dark yellow ground
// while selected. Read by assistive technology as a button named by the title,
// an "&" in it included: a title is no mnemonic.

#include <QAbstractButton>

class HelpTopicRow : public QAbstractButton
{
    Q_OBJECT
public:
    HelpTopicRow(const QString &icon, const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    bool m_selected = false;
};
