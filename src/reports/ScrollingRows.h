#pragma once
#include <QScrollArea>

class QVBoxLayout;

// A column of rows that scrolls up and down when its window is shorter than the rows: it asks for
// the rows' whole height at its natural width, wraps its text to a narrower width rather than
// scrolling sideways, and brings the control the keyboard moves to into view.
class ScrollingRows : public QScrollArea
{
    Q_OBJECT
public:
    // The rows are laid out `width` points wide (margins included) when there is room.
    explicit ScrollingRows(int width, QWidget *parent = nullptr);

    QVBoxLayout *rows() const { return m_rows; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void follow(QWidget *before, QWidget *focused);

    QVBoxLayout *m_rows;
    int m_width;
};
