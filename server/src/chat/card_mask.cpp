#include "chat/card_mask.h"

#include <cctype>

namespace vesk {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool separator(char c) { return c == ' ' || c == '-'; }

bool luhn_valid(const std::string& digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

}  // namespace

std::string mask_cards(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // A candidate starts at a digit that does not continue a word or number before it.
    if (!digit(text[i]) || (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                      (separator(text[i - 1]) && i > 1 && digit(text[i - 2]))))) {
      out += text[i++];
      continue;
    }
    // Longest run of digits with single separators between them.
    size_t end = i;
    std::string digits;
    size_t j = i;
    while (j < text.size()) {
      if (digit(text[j])) {
        digits += text[j++];
        end = j;
      } else if (separator(text[j]) && j + 1 < text.size() && digit(text[j + 1])) {
        ++j;
      } else {
        break;
      }
    }
    bool touches_word = end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]));
    if (digits.size() >= 13 && digits.size() <= 19 && !touches_word && luhn_valid(digits)) {
      out += "•••• " + digits.substr(digits.size() - 4);
    } else {
      out.append(text, i, end - i);
    }
    i = end;
  }
  return out;
}

std::string CardMaskStream::push(const std::string& piece) {
  pending_ += piece;
  // Hold back the trailing run of digits and separators: the next piece may extend it into a card number.
  size_t keep = pending_.size();
  while (keep > 0 && (digit(pending_[keep - 1]) || separator(pending_[keep - 1]))) --keep;
  bool has_digits = false;
  for (size_t k = keep; k < pending_.size(); ++k) has_digits |= digit(pending_[k]);
  if (!has_digits) keep = pending_.size();
  // The character before a held run decides whether the run may start a card number, so it is held
  // too (whole, never half a UTF-8 sequence).
  if (keep < pending_.size() && keep > 0) {
    --keep;
    while (keep > 0 && (static_cast<unsigned char>(pending_[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string ready = mask_cards(pending_.substr(0, keep));
  pending_.erase(0, keep);
  return ready;
}

std::string CardMaskStream::finish() {
  std::string rest = mask_cards(pending_);
  pending_.clear();
  return rest;
}

}  // namespace vesk
