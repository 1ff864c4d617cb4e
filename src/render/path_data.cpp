/*
 * Parses SVG path strings into QPainterPath objects and shares the results across threads for the
 * life of the process. A PathParser makes one pass over the text: parse() finds the command
 * letter, command() reads its arguments and appends to the path, and the current point, subpath
 * start and last control point carry over to the next command. cachedPath wraps this in a map per
 * fill rule behind one mutex and stores failures too, so bad data is not parsed again.
 */
#include "render/path_data.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>

namespace murafel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the path data left to right. Any malformed piece fails the whole string, so a path is
// either complete or absent.
class PathParser {
  public:
    // Keeps only a view, so the text must outlive the parser. State is not reset, so one parser
    // serves one parse() call.
    explicit PathParser(std::string_view d) : d_(d) {}

    // Each turn of the loop handles one command or one implicit repeat. An empty or blank string
    // gives an empty path, not a failure.
    std::optional<QPainterPath> parse() {
        char op = '\0';
        bool relative = false;
        for (;;) {
            skipSpaces();
            if (pos_ >= d_.size()) break;
            char c = d_[pos_];
            if (isDigit(c) || c == '-' || c == '+' || c == '.') {
                // More coordinates for the previous command; nothing may follow a bare Z.
                if (op == '\0' || op == 'Z') return std::nullopt;
            } else if (c == ',') {
                if (op == '\0') return std::nullopt;
                skipSeparators();
                continue;
            } else {
                op = c;
                relative = false;
                // The letter is folded to upper case and the case kept in `relative`, which also
                // covers repeats: in "l1 2 3 4" both pairs are relative.
                if (op >= 'a' && op <= 'z') {
                    op = static_cast<char>(op - 'a' + 'A');
                    relative = true;
                }
                // Drawing needs a starting point, so the first command must be a moveto. A
                // relative one counts from (0, 0), where current_ begins.
                if (previousOp_ == '\0' && !started_ && op != 'M') return std::nullopt;
                ++pos_;
                skipSeparators();
            }
            if (!command(op, relative)) return std::nullopt;
            // After a moveto, further coordinate pairs are implicit linetos.
            if (op == 'M') op = 'L';
        }
        return path_;
    }

  private:
    // Reads one set of arguments and draws it; false fails the whole parse. Relative points of a
    // curve all count from the same place, because current_ moves only after the last one is read:
    // "c0 5 10 5 10 0" at (20, 20) has its controls at (20, 25) and (30, 25) and ends at (30, 20).
    bool command(char op, bool relative) {
        QPointF p[3];
        switch (op) {
            case 'M':
                if (!point(p[0], relative)) return false;
                path_.moveTo(p[0]);
                current_ = start_ = p[0];
                started_ = true;
                needsMove_ = false;
                previousOp_ = 'M';
                return true;
            case 'L':
                if (!point(p[0], relative)) return false;
                ensureMove();
                path_.lineTo(p[0]);
                current_ = p[0];
                break;
            case 'H': {
                double x;
                if (!number(x)) return false;
                ensureMove();
                // Only x changes, so the line stays level; ensureMove has to run before this,
                // while current_ is still the old point.
                current_.setX(relative ? current_.x() + x : x);
                path_.lineTo(current_);
                break;
            }
            case 'V': {
                double y;
                if (!number(y)) return false;
                ensureMove();
                current_.setY(relative ? current_.y() + y : y);
                path_.lineTo(current_);
                break;
            }
            case 'C':
                if (!point(p[0], relative) || !point(p[1], relative) || !point(p[2], relative))
                    return false;
                cubic(p[0], p[1], p[2]);
                break;
            case 'S':
                // S supplies only the second control point and the end. At (10, 0) with a last
                // control of (8, 5), the first becomes (12, −5).
                if (!point(p[1], relative) || !point(p[2], relative)) return false;
                // The first control point mirrors the previous curve's second one, if it was cubic.
                p[0] = (previousOp_ == 'C' || previousOp_ == 'S') ? 2 * current_ - lastControl_
                                                                  : current_;
                cubic(p[0], p[1], p[2]);
                break;
            case 'Q':
                if (!point(p[0], relative) || !point(p[1], relative)) return false;
                quad(p[0], p[1]);
                break;
            case 'T':
                if (!point(p[1], relative)) return false;
                // Only a quadratic predecessor counts, since lastControl_ is shared with the
                // cubics. quad() stores the mirrored point, so a run of T commands keeps
                // reflecting; without a predecessor the curve is a straight line.
                p[0] = (previousOp_ == 'Q' || previousOp_ == 'T') ? 2 * current_ - lastControl_
                                                                  : current_;
                quad(p[0], p[1]);
                break;
            case 'A': {
                double rx, ry, angle;
                bool largeArc, sweep;
                // The order of these calls is the order in the text, as each one advances pos_.
                if (!number(rx) || !number(ry) || !number(angle) || !flag(largeArc) ||
                    !flag(sweep) || !point(p[0], relative))
                    return false;
                ensureMove();
                arc(rx, ry, angle, largeArc, sweep, p[0]);
                current_ = p[0];
                break;
            }
            case 'Z':
                if (started_) path_.closeSubpath();
                // Relative coordinates after Z count from the start of the closed subpath.
                current_ = start_;
                // A drawing command after Z starts a new subpath at the closed one's start.
                needsMove_ = true;
                break;
            // Unknown letters fail the path, including the "e" left over from a number such as
            // "1e".
            default:
                return false;
        }
        // Set after drawing, so S and T above still saw the command before them.
        previousOp_ = op;
        return true;
    }

    // Opens the subpath after a Z only once something is drawn, so a closing Z leaves no empty
    // subpath behind. Must be called before current_ changes.
    void ensureMove() {
        if (needsMove_) {
            path_.moveTo(current_);
            needsMove_ = false;
        }
    }

    void cubic(QPointF c1, QPointF c2, QPointF end) {
        ensureMove();
        path_.cubicTo(c1, c2, end);
        lastControl_ = c2;
        current_ = end;
    }

    // The control point is kept here because QPainterPath stores the curve as a cubic, from which
    // T could not read it back.
    void quad(QPointF c, QPointF end) {
        ensureMove();
        path_.quadTo(c, end);
        lastControl_ = c;
        current_ = end;
    }

    // Endpoint to centre parameterisation (SVG implementation notes, F.6.5), then one cubic per
    // quarter turn at most.
    void arc(double rx, double ry, double angleDeg, bool largeArc, bool sweep, QPointF end) {
        QPointF from = current_;
        // SVG draws an arc with a zero radius as a straight line; leaving here also keeps the
        // divisions by rx and ry below valid.
        if (rx == 0 || ry == 0 || from == end) {
            path_.lineTo(end);
            return;
        }
        rx = std::abs(rx);
        ry = std::abs(ry);
        double phi = angleDeg * std::numbers::pi / 180.0;
        double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        // Half the chord, turned into the ellipse's own axes, where the centre is easier to solve
        // for.
        double hx = (from.x() - end.x()) / 2, hy = (from.y() - end.y()) / 2;
        double x1 = cosPhi * hx + sinPhi * hy;
        double y1 = -sinPhi * hx + cosPhi * hy;
        // Radii too small to reach the end point grow just enough.
        double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        if (lambda > 1) {
            // From (0, 0) to (10, 0) with both radii 2, lambda is 25 / 4 = 6.25, so the radii grow
            // by 2.5 to 5, exactly half the chord.
            double s = std::sqrt(lambda);
            rx *= s;
            ry *= s;
        }
        double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After the radii have grown, num should be 0 but rounding can take it just below, which
        // the square root must not see.
        double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        // Two ellipses pass through both points; the flags choose between their centres through
        // this sign.
        if (largeArc == sweep) coef = -coef;
        double cx1 = coef * rx * y1 / ry;
        double cy1 = -coef * ry * x1 / rx;
        double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + end.x()) / 2;
        double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + end.y()) / 2;

        // Signed angle from the first vector to the second, between −π and π.
        auto angleOf = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        double theta1 = angleOf(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        double delta =
            angleOf((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        // A full turn is added or removed until the sign matches the sweep flag: −90° with sweep
        // set becomes 270°.
        if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
        if (sweep && delta < 0) delta += 2 * std::numbers::pi;

        // The small subtraction stops a half turn that rounds to slightly over two quarters from
        // taking a third segment.
        int segments = std::max(
            1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
        double step = delta / segments;
        // Handle length that makes a cubic follow a circular arc, about 0.552 for a quarter turn.
        // Its sign follows the step, so arcs running backwards get reversed handles.
        double k = 4.0 / 3.0 * std::tan(step / 4);
        // A point (or tangent) of the unit circle mapped onto the rotated ellipse.
        auto onEllipse = [&](double ux, double uy) {
            double ex = rx * ux, ey = ry * uy;
            return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
        };
        double t = theta1;
        for (int i = 0; i < segments; ++i) {
            double t2 = t + step;
            QPointF p1 = onEllipse(std::cos(t), std::sin(t));
            QPointF p2 = onEllipse(std::cos(t2), std::sin(t2));
            QPointF d1 = onEllipse(-std::sin(t), std::cos(t));
            QPointF d2 = onEllipse(-std::sin(t2), std::cos(t2));
            QPointF c(cx, cy);
            // The last segment ends on the given point itself, so rounding leaves no gap before
            // the next command.
            QPointF segEnd = i == segments - 1 ? end : c + p2;
            path_.cubicTo(c + p1 + k * d1, c + p2 - k * d2, segEnd);
            t = t2;
        }
    }

    void skipSpaces() {
        while (pos_ < d_.size() && isSpace(d_[pos_])) ++pos_;
    }

    // Separators are white space and commas, as loosely as common path writers emit them.
    void skipSeparators() {
        while (pos_ < d_.size() && (isSpace(d_[pos_]) || d_[pos_] == ',')) ++pos_;
    }

    // sign? (digits ("." digits?)? | "." digits) (("e"|"E") sign? digits)?
    bool number(double& value) {
        // Scans ahead with `p` and moves pos_ past the number only once it has been converted.
        skipSeparators();
        std::size_t begin = pos_;
        std::size_t p = pos_;
        if (p < d_.size() && (d_[p] == '+' || d_[p] == '-')) ++p;
        std::size_t mantissa = p;
        while (p < d_.size() && isDigit(d_[p])) ++p;
        // Digits are needed on at least one side of the point: "5." and ".5" pass, "." does not. A
        // second point ends the number, so "1.5.5" reads as 1.5 and 0.5.
        bool intDigits = p > mantissa;
        bool fracDigits = false;
        if (p < d_.size() && d_[p] == '.') {
            std::size_t f = ++p;
            while (p < d_.size() && isDigit(d_[p])) ++p;
            fracDigits = p > f;
        }
        if (!intDigits && !fracDigits) return false;
        if (p < d_.size() && (d_[p] == 'e' || d_[p] == 'E')) {
            std::size_t e = p + 1;
            if (e < d_.size() && (d_[e] == '+' || d_[e] == '-')) ++e;
            std::size_t digits = e;
            while (e < d_.size() && isDigit(d_[e])) ++e;
            // An "e" without digits is not an exponent; it is left for the command reader.
            if (e > digits) p = e;
        }
        std::string token(d_.substr(begin, p - begin));
        // from_chars does not accept a leading plus sign.
        if (!token.empty() && token.front() == '+') token.erase(0, 1);
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        // Numbers outside the range of a double, such as 1e999, fail the path instead of becoming
        // infinite.
        if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            return false;
        pos_ = p;
        skipSeparators();
        return true;
    }

    // Arc flags are single characters, so "0110" holds two flags and the start of a number.
    bool flag(bool& value) {
        skipSeparators();
        if (pos_ >= d_.size() || (d_[pos_] != '0' && d_[pos_] != '1')) return false;
        value = d_[pos_] == '1';
        ++pos_;
        skipSeparators();
        return true;
    }

    bool point(QPointF& p, bool relative) {
        double x, y;
        if (!number(x) || !number(y)) return false;
        p = relative ? current_ + QPointF(x, y) : QPointF(x, y);
        return true;
    }

    std::string_view d_;
    std::size_t pos_ = 0;
    QPainterPath path_;
    // lastControl_ has meaning only while previousOp_ names a curve.
    QPointF current_, start_, lastControl_;
    // Upper-case letter of the last command drawn, '\0' before the first.
    char previousOp_ = '\0';
    bool started_ = false;
    bool needsMove_ = false;
};

// Lets the maps be searched with a string_view, so a lookup builds no string.
struct DataHash {
    using is_transparent = void;
    // Stored strings are hashed as views too, so a key and a lookup with the same text give the
    // same hash.
    std::size_t operator()(std::string_view d) const { return std::hash<std::string_view>{}(d); }
};

// The mutex guards both maps. Entries are never removed, which the pointers handed out rely on.
struct PathCache {
    std::mutex mutex;
    // One map per fill rule ([0] non-zero, [1] even-odd). Nodes never move, so pointers to the
    // stored paths stay valid.
    std::unordered_map<std::string, std::unique_ptr<std::optional<QPainterPath>>, DataHash,
                       std::equal_to<>>
        paths[2];
    // Atomic so that pathParseCount can read it without taking the mutex.
    std::atomic<std::size_t> parses{0};
};

PathCache& pathCache() {
    static PathCache* cache = new PathCache;  // never destroyed: pointers outlive static teardown
    return *cache;
}

}  // namespace

std::optional<QPainterPath> parsePathData(std::string_view d) { return PathParser(d).parse(); }

const QPainterPath* cachedPath(std::string_view d, bool evenOdd) {
    PathCache& cache = pathCache();
    auto& paths = cache.paths[evenOdd ? 1 : 0];
    // Held through the parse as well, so two threads asking for the same new path do not both
    // parse it.
    std::lock_guard lock(cache.mutex);
    auto it = paths.find(d);
    if (it == paths.end()) {
        // Failed parses count too, and the same data asked for under both rules counts twice.
        cache.parses.fetch_add(1, std::memory_order_relaxed);
        auto parsed = std::make_unique<std::optional<QPainterPath>>(parsePathData(d));
        // The fill rule is part of the shared path object, which is why each rule needs its own
        // copy.
        if (*parsed) {
            (*parsed)->setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            // Computes the lazily cached bounds now, while no other thread can see the path.
            (void)(*parsed)->boundingRect();
            (void)(*parsed)->controlPointRect();
        }
        // The key is copied because the caller's view need not outlive this call.
        it = paths.emplace(std::string(d), std::move(parsed)).first;
    }
    // Unwraps the unique_ptr, then the optional; an empty optional is a remembered failure and
    // gives null.
    return *it->second ? &**it->second : nullptr;
}

std::size_t pathParseCount() { return pathCache().parses.load(std::memory_order_relaxed); }

}  // namespace murafel
