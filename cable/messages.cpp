/*
 * Turns entry errors and computation faults into the texts the user reads, built from the
 * arguments alone with no stored state. The refusal message embeds the tip for the same box and
 * error, so both give the same reason.
 */
#include "messages.h"

namespace cable {

std::string BoxName(int index) {
  switch (index) {
    case kBoxL1: return "L1";
    case kBoxL2: return "L2";
    case kBoxN: return "n";
    default: return "?";
  }
}

std::string EntryErrorTip(int index, EntryError error, std::string_view decimal_separator) {
  const std::string separator(decimal_separator);
  // With "," as the separator this reads "например 1200, 12,5 или 1,5E3."; the final period is
  // included, so the examples must end the tip.
  const std::string examples = "например 1200, 12" + separator + "5 или 1" + separator + "5E3.";
  switch (error) {
    case EntryError::None: return {};
    case EntryError::Incomplete:
      return index == kBoxN ? "Число не дописано. Введите целое число, например 3 или -2."
                            : "Число не дописано. Введите число полностью, " + examples;
    case EntryError::NotANumber:
      return index == kBoxN ? "Это не число. Введите целое число, например 3 или -2."
                            : "Это не число. Введите число, " + examples;
    // Arises only from TextToSingle, so the index is not consulted; the next two arise only from
    // TextToInteger and can name n outright.
    case EntryError::TooLarge: return "Число слишком велико: больше 3" + separator + "4E+38 по модулю.";
    case EntryError::NotWhole: return "n должно быть целым числом, без дробной части и порядка.";
    case EntryError::OutOfRange: return "n должно быть в пределах от -32768 до 32767.";
  }
  return {};
}

// Expects a real error: None would leave the reason line blank.
std::string InvalidEntryMessage(int index, EntryError error, std::string_view decimal_separator) {
  return "Значение в поле " + BoxName(index) + " не принято.\n" +
         EntryErrorTip(index, error, decimal_separator) +
         "\n\nРасчёт не выполнен. Исправьте значение или очистите поле: пустое поле равно 0.";
}

std::string FaultMessage(Fault fault) {
  switch (fault) {
    case Fault::None: return {};
    case Fault::ProductOverflow:
      // 6·5461 = 32766 still fits 16 bits, 6·5462 = 32772 does not; the negative side gives the
      // same limit.
      return "Переполнение: n слишком велико по модулю.\n"
             "Произведение 6·n должно быть в пределах от -32768 до 32767, "
             "поэтому n допустимо от -5461 до 5461.\n\nРасчёт не выполнен.";
    case Fault::LengthOverflow:
      return "Переполнение: длина Lk слишком велика, чтобы её представить.\n"
             "Уменьшите L1 или L2.\n\nРасчёт не выполнен.";
    case Fault::Arithmetic:
      // Says interrupted, not "not done" as above: Lk may already be set when this fault occurs.
      return "Ошибка вычисления: переполнение или недопустимая операция.\n\nРасчёт прерван.";
  }
  return {};
}

}  // namespace cable
