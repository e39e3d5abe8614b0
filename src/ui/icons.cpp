// The program's icons and the About bitmap (pointer images), drawn at start: one
// small picture per resource number.
#include "src/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Colours, 0xAARRGGBB.
constexpr uint32_t Clear = 0x00000000;
constexpr uint32_t Black = 0xFF202020;
constexpr uint32_t Grey = 0xFF808080;
constexpr uint32_t Light = 0xFFC8C8C8;
constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Yellow = 0xFFF0C020;
constexpr uint32_t Orange = 0xFFE07020;
constexpr uint32_t Red = 0xFFD02020;
constexpr uint32_t Green = 0xFF30A030;
constexpr uint32_t DarkGreen = 0xFF206020;
constexpr uint32_t Blue = 0xFF2050C0;
constexpr uint32_t Sky = 0xFF70B0F0;
constexpr uint32_t Brown = 0xFF906030;
constexpr uint32_t Purple = 0xFF8040B0;

// A square picture, rows from the top, pixels from the left.
struct Canvas {
    // The pixels are width * height values owned by the caller; Canvas neither allocates nor
    // clears them. The shape methods all end in Set, so later shapes overwrite earlier ones and
    // the order of calls in a picture is its stacking order.
    int width;
    int height;
    uint32_t *pixels;

    void Set(int x, int y, uint32_t c) {
        // Points outside the picture are dropped, so shapes may run over the edge. The value is
        // stored without blending: drawing with Clear erases what was there, which Speaker uses to
        // cut its rings.
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        // Both corners belong to the area, so Fill(3, 12, 28, 13) covers 26 columns and 2 rows.
        // With x1 < x0 or y1 < y0 nothing is drawn.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y, c);
    }
    // A filled box with a one-pixel outline.
    void Box(int x0, int y0, int x1, int y1, uint32_t inside, uint32_t outline) {
        // The whole box gets the outline colour first, and the inside then covers all but a
        // one-pixel border. A box two pixels wide or high has no inside and stays in the outline
        // colour.
        Fill(x0, y0, x1, y1, outline);
        Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
    }
    void Line(int x0, int y0, int x1, int y1, uint32_t c, int thickness = 1) {
        // One step per pixel along the longer axis leaves no gaps: from (18, 1) to (7, 18) the
        // distances are 11 and 17, so 17 steps place 18 points.
        int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            // A line whose ends coincide has no steps; t is then 0, which avoids a division by
            // zero and draws the single point.
            double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
            int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
            int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
            // Each point is stamped as a square of thickness x thickness pixels. A thickness of 1
            // gives offsets 0 to 0, 2 gives 0 to 1 (the extra pixel goes right and down), and 3
            // gives -1 to 1. The square also lengthens the line at its ends.
            int lo = -(thickness - 1) / 2, hi = thickness / 2;
            Fill(x + lo, y + lo, x + hi, y + hi, c);
        }
    }
    void Disc(double cx, double cy, double r, uint32_t c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Distances are measured from pixel centres, at x + 0.5. A centre of 16 therefore
                // lies between pixels 15 and 16, and Disc(16, 16, 8) covers columns 8 to 23,
                // symmetric in a picture of 32.
                double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= r * r) Set(x, y, c);
            }
    }
    void Ring(double cx, double cy, double r, double thickness, uint32_t c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                double d = std::sqrt(dx * dx + dy * dy);
                // The thickness goes inward from r, so Ring(16, 16, 15, 2) fills distances 13 to
                // 15 and the outer size stays that of a Disc with the same r.
                if (d <= r && d >= r - thickness) Set(x, y, c);
            }
    }
    // A filled triangle (any winding).
    void Triangle(int ax, int ay, int bx, int by, int qx, int qy, uint32_t c) {
        auto side = [](double px, double py, double x0, double y0, double x1, double y1) {
            // The sign of this cross product tells on which side of the edge from (x0, y0) to (x1,
            // y1) the point lies; 0 means on the edge.
            return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double d0 = side(px, py, ax, ay, bx, by);
                double d1 = side(px, py, bx, by, qx, qy);
                double d2 = side(px, py, qx, qy, ax, ay);
                bool negative = d0 < 0 || d1 < 0 || d2 < 0;
                bool positive = d0 > 0 || d1 > 0 || d2 > 0;
                // A point is inside when the three values do not have mixed signs, whichever way
                // the corners run. For Triangle(12, 8, 12, 24, 24, 16), pixel (16, 16) gives -72,
                // -54 and -66 and is set; pixel (5, 16) gives 104 for the first edge and -142 for
                // the second and is left. Zero counts as inside, so two triangles with a common
                // edge leave no seam.
                if (!(negative && positive)) Set(x, y, c);
            }
    }
};

// Pictures of 32 x 32 pixels.

void Folder(Canvas &c) {
    c.Box(2, 7, 13, 11, Yellow, Brown);
    // The front starts at row 10 and covers the last two rows of the tab, which then shows as a
    // bump above it.
    c.Box(2, 10, 29, 26, Yellow, Brown);
    c.Fill(3, 12, 28, 13, 0xFFF8E080);
}

void DefaultObject(Canvas &c) {
    c.Box(6, 4, 25, 27, White, Grey);
    for (int y = 9; y <= 22; y += 4)
        c.Line(10, y, 21, y, Light, 2);
}

void ProgramIcon(Canvas &c) {
    // A planet with its orbit.
    c.Disc(16, 16, 8, Blue);
    c.Disc(13, 13, 3, Sky);
    c.Ring(16, 16, 15, 2, Orange);
    c.Disc(27, 9, 2.5, Red);
}

void Device(Canvas &c) {
    // A plug-in card: board, chip, gold contacts.
    c.Box(3, 6, 28, 22, Green, DarkGreen);
    c.Box(7, 9, 16, 17, Black, Black);
    c.Fill(20, 10, 25, 12, Light);
    for (int x = 5; x <= 26; x += 3)
        c.Fill(x, 23, x + 1, 26, Yellow);
}

void Processor(Canvas &c) {
    // A chip with pins on every side.
    for (int i = 8; i <= 23; i += 3) {
        c.Fill(i, 3, i + 1, 6, Light);
        c.Fill(i, 25, i + 1, 28, Light);
        c.Fill(3, i, 6, i + 1, Light);
        c.Fill(25, i, 28, i + 1, Light);
    }
    // The body comes after the pins and covers their inner ends: the top pins reach row 6, where
    // the body's outline begins, so rows 3 to 5 stay visible.
    c.Box(6, 6, 25, 25, Black, Grey);
    c.Box(11, 11, 20, 20, Grey, Light);
}

void Thermometer(Canvas &c) {
    c.Box(13, 2, 18, 22, White, Grey);
    c.Disc(15.5, 24.5, 5.5, Grey);
    c.Disc(15.5, 24.5, 4.5, Red);
    // Drawn after both discs, so the column runs through the grey rim of the bulb at row 19 and
    // joins the red below it.
    c.Fill(15, 10, 16, 22, Red);
    for (int y = 5; y <= 19; y += 3)
        c.Fill(19, y, 21, y, Black);
}

void Parcel(Canvas &c) {
    c.Box(4, 8, 27, 28, 0xFFD0A060, Brown);
    c.Triangle(4, 8, 27, 8, 16, 2, 0xFFE0B878);
    c.Fill(15, 3, 16, 27, Red);
    c.Fill(5, 16, 26, 17, Red);
}

void Lightning(Canvas &c) {
    c.Triangle(18, 1, 7, 18, 17, 18, Yellow);
    c.Triangle(14, 14, 24, 14, 12, 31, Yellow);
    c.Line(18, 1, 7, 18, Orange);
    c.Line(24, 14, 12, 31, Orange);
}

void Method(Canvas &c) {
    // A "run" arrow in a round button.
    c.Disc(16, 16, 14, Green);
    c.Ring(16, 16, 14, 1.5, DarkGreen);
    c.Triangle(12, 8, 12, 24, 24, 16, White);
}

void Indicator(Canvas &c) {
    // A lit indicator lamp with rays.
    c.Disc(16, 14, 7, Yellow);
    c.Ring(16, 14, 7, 1, Orange);
    c.Fill(13, 21, 18, 26, Grey);
    c.Line(16, 1, 16, 4, Orange, 2);
    c.Line(3, 14, 6, 14, Orange, 2);
    c.Line(26, 14, 29, 14, Orange, 2);
    c.Line(6, 4, 8, 6, Orange, 2);
    c.Line(26, 4, 24, 6, Orange, 2);
}

void Bytes(Canvas &c) {
    // A row of byte cells.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            int x = 2 + col * 7, y = 8 + row * 9;
            c.Box(x, y, x + 6, y + 7, row == 0 ? Sky : White, Blue);
        }
}

void Padlock(Canvas &c) {
    c.Ring(16, 12, 8, 3, Grey);
    c.Fill(5, 13, 26, 13, Clear);
    c.Box(6, 13, 25, 28, Yellow, Brown);
    c.Disc(15.5, 19.5, 2.5, Black);
    c.Fill(15, 20, 16, 24, Black);
}

void Integer(Canvas &c) {
    // A number sign.
    c.Line(12, 4, 10, 27, Blue, 3);
    c.Line(21, 4, 19, 27, Blue, 3);
    c.Line(5, 11, 27, 11, Blue, 3);
    c.Line(4, 20, 26, 20, Blue, 3);
}

void Text(Canvas &c) {
    // Quotation marks around lines of text.
    c.Fill(2, 4, 4, 8, Purple);
    c.Fill(6, 4, 8, 8, Purple);
    c.Fill(23, 23, 25, 27, Purple);
    c.Fill(27, 23, 29, 27, Purple);
    c.Line(6, 13, 25, 13, Black, 2);
    c.Line(6, 18, 21, 18, Black, 2);
}

void Flag(Canvas &c) {
    c.Fill(6, 3, 7, 29, Brown);
    c.Triangle(8, 4, 27, 10, 8, 16, Red);
}

void Information(Canvas &c) {
    c.Disc(16, 16, 14, Blue);
    c.Disc(16, 9, 2.5, White);
    c.Fill(14, 13, 17, 24, White);
    c.Fill(12, 24, 19, 25, White);
}

void MemoryRegion(Canvas &c) {
    // A memory module: board, chips, contacts.
    c.Box(2, 9, 29, 22, Green, DarkGreen);
    for (int x = 4; x <= 24; x += 7)
        c.Box(x, 11, x + 4, 18, Black, Black);
    for (int x = 4; x <= 27; x += 2)
        c.Set(x, 21, Yellow);
}

void RegionField(Canvas &c) {
    // A ruler: a range of bits picked out of a region.
    c.Box(2, 10, 29, 21, White, Black);
    // The step of 3 switches x between even and odd, so long marks (4, 10, ...) down to row 16
    // take turns with short ones (7, 13, ...) down to row 14.
    for (int x = 4; x <= 28; x += 3)
        c.Line(x, 11, x, x % 2 ? 14 : 16, Black);
    c.Fill(10, 17, 18, 20, Orange);
}

void PowerButton(Canvas &c) {
    c.Disc(16, 16, 14, Light);
    c.Ring(16, 17, 9, 2.5, Green);
    // Takes the top out of the ring with the button's own colour; the bar drawn next stands in
    // that gap.
    c.Fill(12, 3, 19, 10, Light);
    c.Fill(15, 4, 17, 16, Green);
}

void Fan(Canvas &c) {
    c.Ring(16, 16, 15, 1.5, Grey);
    c.Triangle(16, 16, 12, 3, 22, 5, Sky);
    c.Triangle(16, 16, 29, 12, 27, 22, Sky);
    c.Triangle(16, 16, 20, 29, 10, 27, Sky);
    c.Triangle(16, 16, 3, 20, 5, 10, Sky);
    c.Disc(16, 16, 3.5, Black);
}

void Battery(Canvas &c) {
    c.Box(3, 9, 26, 23, White, Black);
    c.Fill(27, 13, 29, 19, Black);
    c.Fill(5, 11, 17, 21, Green);
}

void UnknownType(Canvas &c) {
    c.Triangle(16, 2, 30, 28, 2, 28, Yellow);
    c.Line(16, 2, 30, 28, Black);
    c.Line(30, 28, 2, 28, Black);
    c.Line(2, 28, 16, 2, Black);
    c.Fill(15, 10, 17, 20, Black);
    c.Fill(15, 23, 17, 25, Black);
}

// The PNP device classes: the first digit after "PNP0".

void InterruptController(Canvas &c) {
    Processor(c);
    // Starts from Processor's finished picture and paints its middle plain grey, the light inner
    // outline included, to make room for the bolt.
    c.Fill(11, 11, 20, 20, Grey);
    c.Triangle(17, 8, 11, 17, 16, 17, Yellow);
    c.Triangle(15, 15, 20, 15, 14, 23, Yellow);
}

void Clock(Canvas &c) {
    c.Disc(16, 16, 14, White);
    c.Ring(16, 16, 14, 2, Black);
    for (int h = 0; h < 12; ++h) {
        // Twelve steps of 30 degrees, clockwise from the top: h = 0 marks (16, 6) and h = 3 marks
        // (26, 16). The cosine is subtracted because y grows downward.
        double a = h * 3.14159265 / 6;
        c.Set(16 + static_cast<int>(std::lround(10 * std::sin(a))),
              16 - static_cast<int>(std::lround(10 * std::cos(a))), Black);
    }
    c.Line(16, 16, 16, 7, Black, 2);
    c.Line(16, 16, 22, 19, Red, 2);
}

void DmaController(Canvas &c) {
    // Data moved between two blocks without the processor.
    c.Box(1, 8, 10, 24, Grey, Black);
    c.Box(21, 8, 30, 24, Grey, Black);
    c.Line(11, 13, 19, 13, Blue, 2);
    c.Triangle(17, 9, 21, 13, 17, 17, Blue);
    c.Line(12, 20, 20, 20, Blue, 2);
    c.Triangle(14, 16, 10, 20, 14, 24, Blue);
}

void Keyboard(Canvas &c) {
    c.Box(1, 9, 30, 24, Light, Black);
    for (int row = 0; row < 3; ++row)
        for (int x = 3; x <= 26; x += 4)
            c.Fill(x, 11 + row * 4, x + 2, 13 + row * 4, White);
    c.Fill(8, 23, 23, 22, White);
}

void ParallelPort(Canvas &c) {
    // Two triangles with the diagonal from (1, 10) to (26, 21) in common make the trapezoid;
    // SerialPort builds its shell the same way.
    c.Triangle(1, 10, 30, 10, 26, 21, Grey);
    c.Triangle(1, 10, 26, 21, 5, 21, Grey);
    for (int x = 4; x <= 27; x += 2)
        c.Set(x, 13, Black);
    for (int x = 7; x <= 24; x += 2)
        c.Set(x, 17, Black);
}

void SerialPort(Canvas &c) {
    c.Triangle(6, 10, 25, 10, 22, 21, Sky);
    c.Triangle(6, 10, 22, 21, 9, 21, Sky);
    for (int x = 9; x <= 21; x += 3)
        c.Fill(x, 13, x, 13, Black);
    for (int x = 11; x <= 20; x += 3)
        c.Fill(x, 17, x, 17, Black);
}

void HardDisk(Canvas &c) {
    c.Box(3, 5, 28, 26, Light, Black);
    c.Disc(16, 15, 8, Grey);
    c.Disc(16, 15, 2, Black);
    c.Line(26, 8, 18, 18, Black, 2);
    c.Fill(22, 22, 25, 23, Green);
}

void FloppyDisk(Canvas &c) {
    c.Box(4, 4, 27, 27, Blue, Black);
    c.Fill(10, 5, 21, 12, Light);
    c.Fill(17, 6, 19, 11, Blue);
    c.Fill(8, 17, 23, 26, White);
}

void Speaker(Canvas &c) {
    // Sound waves on the right of the cone.
    c.Ring(16, 16, 10, 1.5, Blue);
    c.Ring(16, 16, 14, 1.5, Blue);
    // Wipes the left part of the rings, up to column 18, so that only the arcs on the right
    // remain. The box and the cone must come after it, for it would erase them too.
    c.Fill(0, 0, 18, 31, Clear);
    c.Fill(4, 12, 10, 20, Black);
    c.Triangle(10, 12, 18, 4, 18, 28, Black);
    c.Triangle(10, 20, 18, 4, 18, 28, Black);
}

void Display(Canvas &c) {
    c.Box(2, 3, 29, 22, Sky, Black);
    c.Fill(13, 23, 18, 26, Grey);
    c.Fill(8, 27, 23, 28, Grey);
}

void BusBridge(Canvas &c) {
    // A bus line with slots hanging from it.
    c.Fill(2, 6, 29, 8, Orange);
    for (int x = 4; x <= 24; x += 7) {
        c.Fill(x + 2, 9, x + 3, 14, Orange);
        c.Box(x, 15, x + 5, 27, White, Black);
    }
}

void Calendar(Canvas &c) {
    c.Box(3, 5, 28, 28, White, Black);
    c.Fill(4, 6, 27, 11, Red);
    c.Fill(9, 2, 10, 7, Black);
    c.Fill(21, 2, 22, 7, Black);
    for (int y = 14; y <= 24; y += 5)
        for (int x = 6; x <= 24; x += 6)
            c.Fill(x, y, x + 2, y + 2, Grey);
}

void SystemBoard(Canvas &c) {
    // A motherboard: board, processor socket, slots.
    c.Box(2, 2, 29, 29, Green, DarkGreen);
    c.Box(5, 5, 14, 14, Light, Black);
    for (int y = 18; y <= 26; y += 4)
        c.Fill(5, y, 26, y + 1, Black);
    c.Box(18, 5, 26, 10, Light, Black);
}

void OtherClass(Canvas &c) {
    c.Box(4, 4, 27, 27, Light, Grey);
    c.Ring(16, 12, 6, 2.5, Purple);
    // Cuts away the ring's upper left quarter; with the stem and the dot below, the rest reads as
    // a question mark.
    c.Fill(10, 6, 15, 12, Light);
    c.Fill(15, 16, 17, 21, Purple);
    c.Fill(15, 24, 17, 26, Purple);
}

void PcCard(Canvas &c) {
    c.Box(5, 2, 26, 29, Grey, Black);
    c.Fill(7, 26, 24, 28, Yellow);
    c.Box(9, 7, 22, 16, Light, Black);
}

void Mouse(Canvas &c) {
    // A rounded body with two buttons and its cable.
    c.Line(16, 1, 16, 6, Grey, 2);
    c.Disc(16, 14, 8, Black);
    c.Disc(16, 21, 9, Black);
    c.Fill(8, 14, 24, 21, Black);
    // The white body repeats the black one with radii one smaller, which leaves the black as an
    // outline; the lines after it part the buttons.
    c.Disc(16, 14, 7, White);
    c.Disc(16, 21, 8, White);
    c.Fill(9, 14, 23, 21, White);
    c.Line(9, 15, 23, 15, Black);
    c.Line(16, 7, 16, 15, Black);
}

// The bitmap of the About box: a wider banner.
void Banner(Canvas &c) {
    c.Fill(0, 0, c.width - 1, c.height - 1, Blue);
    c.Disc(c.width - 16, 16, 8, Sky);
    c.Ring(c.width - 16, 16, 14, 2, Orange);
    for (int i = 0; i < 5; ++i)
        c.Disc(6 + i * 9, 8 + (i % 2) * 14, 1.5, White);
}

struct PointerDrawing {
    ULONG id;
    void (*draw)(Canvas &);
};

// One picture for each pointer resource number.
const PointerDrawing PointerTable[] = {
    {640, Folder},         // scope
    {642, DefaultObject},  // default
    {22997, ProgramIcon},  // program, root record
    {22998, Device},       // device
    {22999, Processor},    // processor, \_PR_
    {23000, Thermometer},  // thermal zone
    {23001, Parcel},       // package
    {23002, Lightning},    // power resource
    {23003, Method},       // method
    {23004, Indicator},    // \_SI_
    {23005, Bytes},        // buffer
    {23006, Padlock},      // mutex
    {23007, Integer},      // integer
    {23008, Text},         // string
    {23009, Flag},         // event
    {23011, Information},  // About box
    {23012, MemoryRegion}, // operation region
    {23013, RegionField},  // region field
    {23015, PowerButton},  // power button
    {23016, Fan},          // fan
    {23027, Battery},      // battery
    {23029, InterruptController},
    {23030, Clock}, // timers
    {23031, DmaController},
    {23032, Keyboard},
    {23033, ParallelPort},
    {23034, SerialPort},
    {23035, HardDisk}, // disk controllers
    {23036, FloppyDisk},
    {23037, Speaker}, // sound
    {23038, Display},
    {23039, BusBridge},   // peripheral buses
    {23040, Calendar},    // real-time clock
    {23041, SystemBoard}, // system devices
    {23042, OtherClass},
    {23043, PcCard},      // PC card controllers
    {23044, Mouse},       // pointing devices
    {23056, UnknownType}, // object type outside the known range
};

} // namespace

void RegisterPointers() {
    // One buffer serves each picture in turn. DrawPointer clears it before drawing, so nothing of
    // the previous picture is left in it. Being static, it keeps the pixels off the stack.
    static uint32_t pixels[POINTER_SIZE * POINTER_SIZE];
    for (const PointerDrawing &entry : PointerTable) {
        // The result needs no check, since the number comes from the table that DrawPointer
        // searches. Two entries with the same number would both get the first one's drawing.
        DrawPointer(entry.id, pixels);
        PmRegisterPointer(entry.id, POINTER_SIZE, POINTER_SIZE, pixels);
    }
    static uint32_t banner[BANNER_WIDTH * BANNER_HEIGHT];
    Canvas canvas{BANNER_WIDTH, BANNER_HEIGHT, banner};
    canvas.Fill(0, 0, BANNER_WIDTH - 1, BANNER_HEIGHT - 1, Clear);
    Banner(canvas);
    PmRegisterBitmap(ID_ABOUT_BITMAP, BANNER_WIDTH, BANNER_HEIGHT, banner);
}

bool DrawPointer(ULONG id, uint32_t pixels[POINTER_SIZE * POINTER_SIZE]) {
    Canvas canvas{POINTER_SIZE, POINTER_SIZE, pixels};
    // Cleared before the search, so a number that is not in the table leaves a fully transparent
    // picture along with the false result.
    canvas.Fill(0, 0, POINTER_SIZE - 1, POINTER_SIZE - 1, Clear);
    for (const PointerDrawing &entry : PointerTable) {
        if (entry.id != id) continue;
        entry.draw(canvas);
        return true;
    }
    return false;
}
