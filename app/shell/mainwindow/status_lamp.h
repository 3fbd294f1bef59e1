// A round activity lamp of the status bar, painted in one colour.
#pragma once

#include <QWidget>
#include <cstdint>

class TStatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit TStatusLamp(const QString& Name, QWidget* Parent = nullptr);
    // 0xRRGGBB, as the link reports it.
    void SetColour(uint32_t Rgb);
    uint32_t Colour() const { return Rgb_; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    uint32_t Rgb_ = 0x808080;
};
