#pragma once
// One tab of the inspector's tab bar: a symbol and a title over a 2-pixel
// bar, in the accent while selected. Checkable and exclusive with its
// siblings; assistive technology sees a page tab named by its title,
// selected while its tab is shown.

#include <QAbstractButton>

class FileInfoTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    FileInfoTabButton(const QString &symbolName, const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
};
