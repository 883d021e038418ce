# The rules of the export check (exports.cmake) on a header and symbol lists made up for it: a
# class marked whole stands for its members but not its private ones, a class marked member by
# member for those members only, a marked free function for itself; anything else exported is
# named, and so is a marked declaration that nothing exports.
# Run with: cmake -DWORK=<scratch folder> -P exports-rules.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/exports.cmake)
if(NOT DEFINED WORK)
  message(FATAL_ERROR "WORK must be set")
endif()
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/pump.h" [=[
// A header as the public ones are written.
class PUMP_API Pump {
public:
    Pump();
    void Start(int speed); // PUMP_API in a comment marks nothing
private:
    void Prime();
    int speed_;
};

class Valve {
public:
    PUMP_API Valve();
    PUMP_API virtual ~Valve();
    PUMP_API static bool Open(const char* name);
    int Inline() const { return 1; }

private:
    friend class ValveTest;
    long Seat(int turns);
};

struct PUMP_API Reading {
    int flow = 0;
};

PUMP_API long Flush(const char* path);
void Hidden();
]=])
declared_names(PUMP_API marked private "${WORK}/pump.h")
set(expected_marked "Pump;Reading;Flush;Valve::Valve;Valve::~Valve;Valve::Open")
set(expected_private "Pump::Prime;Valve::Seat")
if(NOT marked STREQUAL expected_marked OR NOT private STREQUAL expected_private)
  message(FATAL_ERROR "declared: marked '${marked}' (expected '${expected_marked}'), private "
                      "'${private}' (expected '${expected_private}')")
endif()

# Each row: the symbols a library would export; what the check names as leaked; as missing.
set(good "Pump::Pump()" "Pump::Start(int)" "typeinfo for Pump" "vtable for Pump"
         "Valve::Valve()" "Valve::~Valve()" "Valve::Open(char const*)" "Reading::Reading()"
         "ns::Flush(char const*)")
foreach(row
    "all as marked||"
    "a private member of a class marked whole|Pump::Prime()|"
    "a private member of a class marked member by member|Valve::Seat(int)|"
    "the typeinfo of a class marked member by member|typeinfo for Valve|"
    "an unmarked function|Hidden()|"
    "the standard library's code|std::vector<int>::push_back(int const&)|")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 extra)
  set(symbols ${good})
  if(extra)
    list(APPEND symbols "${extra}")
  endif()
  unmarked_symbols("${symbols}" "${marked}" "${private}" leaked missing)
  if(NOT "${leaked}" STREQUAL "${extra}" OR missing)
    message(FATAL_ERROR "${name}: leaked '${leaked}' (expected '${extra}'), missing '${missing}'")
  endif()
endforeach()
set(symbols ${good})
list(REMOVE_ITEM symbols "Valve::Open(char const*)")
unmarked_symbols("${symbols}" "${marked}" "${private}" leaked missing)
if(leaked OR NOT missing STREQUAL "Valve::Open")
  message(FATAL_ERROR "a marked member exported by nothing: missing '${missing}'")
endif()
