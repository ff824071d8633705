#pragma once
// A framed, dark container with an optional upper-case caption above its
// content. The bright variant is lighter, more padded and more strongly
// outlined. Assistive technology finds it as a group named by its caption.

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

class Panel : public QWidget
{
    Q_OBJECT
public:
    enum class Look { plain, bright };
    Q_ENUM(Look)

    // The parent comes right after the caption, as in Qt's own widgets, and
    // the look after the parent: `new Panel(tr("Options"), this)` is a plain
    // panel owned by `this`.
    explicit Panel(QWidget *parent = nullptr);
    explicit Panel(std::optional<QString> label, QWidget *parent = nullptr, Look look = Look::plain);

    const std::optional<QString> &label() const { return m_label; }
    Look look() const { return m_bright ? Look::bright : Look::plain; }
    bool bright() const { return m_bright; }

    // Puts `content` under the caption (replacing and deleting any earlier
    // content). The panel takes ownership. The content keeps its own size
    // policy; spare height stays below it, so it sits at the top.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // The caption label; null when the panel has no caption.
    QLabel *captionLabel() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_label;
    bool m_bright;
    QVBoxLayout *m_layout;
    QLabel *m_caption = nullptr;
    QWidget *m_content = nullptr;
};
