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

std::string EntryErrorTip(int index, EntryError error) {
  switch (error) {
    case EntryError::None: return {};
    case EntryError::NotANumber:
      return index == kBoxN ? "Это не число. Введите целое число, например 3."
                            : "Это не число. Введите число, например 1200 или 12,5.";
    case EntryError::TooLarge: return "Число слишком велико: больше 3,4E+38 по модулю.";
    case EntryError::NotWhole: return "n должно быть целым числом, без дробной части и порядка.";
    case EntryError::OutOfRange: return "n должно быть в пределах от -32768 до 32767.";
  }
  return {};
}

std::string InvalidEntryMessage(int index, EntryError error) {
  return "Значение в поле " + BoxName(index) + " не принято.\n" + EntryErrorTip(index, error) +
         "\n\nРасчёт не выполнен. Исправьте значение или очистите поле: пустое поле равно 0.";
}

std::string FaultMessage(Fault fault) {
  switch (fault) {
    case Fault::None: return {};
    case Fault::ProductOverflow:
      return "Переполнение: n слишком велико по модулю.\n"
             "Произведение 6·n должно быть в пределах от -32768 до 32767, "
             "поэтому n допустимо от -5461 до 5461.\n\nРасчёт не выполнен.";
    case Fault::LengthOverflow:
      return "Переполнение: длина Lk слишком велика, чтобы её представить.\n"
             "Уменьшите L1 или L2.\n\nРасчёт не выполнен.";
    case Fault::Arithmetic:
      return "Ошибка вычисления: переполнение или недопустимая операция.\n\nРасчёт прерван.";
  }
  return {};
}

}  // namespace cable
