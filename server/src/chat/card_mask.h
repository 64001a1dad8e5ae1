#pragma once
#include <string>

namespace vesk {

// Replaces every payment card number in a text with "•••• " and its last four digits. A card number is
// a run of 13 to 19 digits, optionally grouped by single blanks or hyphens, that passes the Luhn check
// and is not part of a longer digit run; other digit runs (dates, amounts, phone numbers) stay as they are.
std::string mask_cards(const std::string& text);

// Masks a text that arrives in pieces (a streamed answer): push() returns what can safely be shown now,
// holding back a trailing run that may still grow into a card number; finish() returns the rest.
class CardMaskStream {
 public:
  std::string push(const std::string& piece);
  std::string finish();

 private:
  std::string pending_;
};

}  // namespace vesk
