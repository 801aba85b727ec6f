#pragma once
#include <QWidget>

class QLabel;
class Toolbar;

// The groups of controls that gave way on a bar short of room, in a pill of their own in the
// bar's look: a popup, closed by a click elsewhere or Escape. It holds the keyboard while it is
// open, but uses only the keys that move through its controls and press them; every other key
// (typing into a comment, the canvas's commands) goes on to the canvas.
class OverflowPanel : public QWidget
{
public:
    explicit OverflowPanel(Toolbar *bar);

    // The tip of the control that has the keyboard: a window of its own beside the panel (the
    // toolkit's tool tip closes at every change of focus or active window, which opening the
    // panel brings a moment later).
    QLabel *tip();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Without a compositing manager the window's corners would show black: it is cut to the pill.
    void shape();

    Toolbar *m_bar;
    QLabel *m_tip = nullptr;
};
