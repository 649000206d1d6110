/*
 * Reads a double from the start of a text in two steps: NumberScanner gathers the number's
 * characters into a plain string, and std::from_chars converts that without regard to the locale.
 * Where from_chars reports a magnitude out of range, outOfRangeValue() settles from the digits and
 * the exponent whether the result is zero or infinity. Rounding half to even stands apart from
 * this.
 */
#include "run/LeadingNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool isSkipped(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'); }

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Walks the text once, dropping skipped characters, and keeps the longest prefix that forms
// a number. The exponent is taken only once it has a digit, so "7e" reads as 7.
class NumberScanner {
 public:
  explicit NumberScanner(const QString& text) : text_(text) {}

  // The number's characters without blanks and without a leading "+"; empty when there is none.
  std::string scan() {
    if (peek() == '+' || peek() == '-') {
      if (peek() == '-') number_ += '-';
      advance();
    }
    const std::size_t mantissaStart = number_.size();
    takeDigits(number_);
    if (peek() == '.') {
      std::string fraction = ".";
      advance();
      takeDigits(fraction);
      number_ += fraction;
    }
    // Digits are looked for after the sign, so "-" or "-." alone counts as no number, while ".5"
    // and "5." do count.
    if (!hasDigit(number_, mantissaStart)) return {};
    if (peek() == 'E' || peek() == 'e') takeExponent();
    return number_;
  }

 private:
  // Moves pos_ past blanks before looking, so "1 2" reads as 12. The end of the text gives NUL and
  // a character beyond ASCII gives 0x7f, neither of which continues a number.
  char peek() {
    while (pos_ < text_.size() && isSkipped(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return '\0';
    const QChar c = text_[pos_];
    return c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x7f';
  }

  void advance() { ++pos_; }

  void takeDigits(std::string& into) {
    while (isAsciiDigit(QChar(peek()))) {
      into += peek();
      advance();
    }
  }

  static bool hasDigit(const std::string& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
      if (s[i] >= '0' && s[i] <= '9') return true;
    }
    return false;
  }

  void takeExponent() {
    const qsizetype rollback = pos_;
    // A small e whatever the text had, since outOfRangeValue() searches for that one.
    std::string exponent = "e";
    advance();
    if (peek() == '+' || peek() == '-') {
      exponent += peek();
      advance();
    }
    const std::size_t digitsStart = exponent.size();
    takeDigits(exponent);
    if (exponent.size() == digitsStart) {
      pos_ = rollback;
      return;
    }
    number_ += exponent;
  }

  const QString& text_;
  qsizetype pos_ = 0;
  std::string number_;
};

// from_chars refuses magnitudes outside double's range; decide between zero and infinity
// by where the first significant digit lands.
double outOfRangeValue(const std::string& number) {
  const bool negative = number.front() == '-';
  const std::size_t ePos = number.find('e');
  const std::string mantissa = number.substr(0, ePos);
  long long exponent = 0;
  if (ePos != std::string::npos) {
    const std::string expText = number.substr(ePos + 1);
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    const char* first = expText.data() + (expText.front() == '+' ? 1 : 0);
    if (std::from_chars(first, expText.data() + expText.size(), exponent).ec != std::errc()) {
      // An exponent too long even for long long is replaced by half the limit, which leaves room
      // to add significantPlace below without overflow.
      exponent = expText.front() == '-' ? std::numeric_limits<long long>::min() / 2
                                        : std::numeric_limits<long long>::max() / 2;
    }
  }
  long long significantPlace = 0;  // power of ten of the first non-zero digit
  const std::size_t point = mantissa.find('.');
  const std::size_t intEnd = point == std::string::npos ? mantissa.size() : point;
  const std::size_t firstNonZero = mantissa.find_first_of("123456789");
  if (firstNonZero == std::string::npos) return negative ? -0.0 : 0.0;
  // For "1234" the first digit stands for thousands, giving 3; for "0.001" the point is at 1 and
  // the digit at 4, giving -3.
  significantPlace = firstNonZero < intEnd ? static_cast<long long>(intEnd - firstNonZero - 1)
                                           : -static_cast<long long>(firstNonZero - intEnd);
  // "1e400" sums to 400 and becomes infinity; "0.001e-400" sums to -403 and becomes zero.
  const double magnitude = exponent + significantPlace > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

double LeadingNumber(const QString& text) {
  const std::string number = NumberScanner(text).scan();
  if (number.empty()) return 0.0;
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) return outOfRangeValue(number);
  return value;
}

double roundHalfToEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1.0;
  // A half is left here: 2.5 has the even floor 2 and stays there, while -2.5 has the odd floor -3
  // and goes up to -2. An infinity also arrives here, its fraction being NaN, and comes back
  // unchanged.
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}
