// "Date": six Int32 calendar fields read and written directly, set to the local time now when
// made, as the host language's New Date is.
#include <cstddef>
#include <ctime>

#include "host/builtins/Builtins.h"
#include "host/builtins/Records.h"
#include "host/objects/HostObject.h"

namespace zvk::host {

namespace {

struct DateData {
  int32_t year, month, day, hour, minute, second;
};

DateData* dateData(REALobject self) {
  const HostClass* cls = classOf(self);
  while (cls->superclass && cls->name != "Date") cls = cls->superclass;
  return static_cast<DateData*>(instanceData(self, cls));
}

void constructDate(REALobject self) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  *dateData(self) = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// A date is its own variant; its "DateValue" is itself.
REALobject dateValue(REALobject self) {
  lockObject(self);
  return self;
}

}  // namespace

void registerDateClass(ClassRegistry& classes) {
  static REALproperty properties[] = {
      directProperty("Year", "Int32", offsetof(DateData, year)),
      directProperty("Month", "Int32", offsetof(DateData, month)),
      directProperty("Day", "Int32", offsetof(DateData, day)),
      directProperty("Hour", "Int32", offsetof(DateData, hour)),
      directProperty("Minute", "Int32", offsetof(DateData, minute)),
      directProperty("Second", "Int32", offsetof(DateData, second)),
      accessorProperty("DateValue", "Date", &dateValue),
  };
  static REALclassDefinition* record = builtinRecord(
      {"Date", nullptr, sizeof(DateData), reinterpret_cast<zvk::abi::Proc>(&constructDate), nullptr, properties});
  registerBuiltinRecord(classes, *record);
}

}  // namespace zvk::host
