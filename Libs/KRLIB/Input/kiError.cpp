/*
 * Turns a failed DirectInput result into one line on the input log channel. Error has Format build
 * the text, and Format gets the symbolic name from CodeName, which searches a fixed table. Nothing
 * is remembered between calls.
 */
#include "Input/kiError.h"

#include "Core/krLogChannelManager.h"
#include "User32/plDInput8.h"

namespace {

struct CodeNameEntry {
  HRESULT code;
  const char* name;
};

// In the order of the names' search: a code shared by several names takes the first.
const CodeNameEntry kCodeNames[] = {
    {DIERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
    {DIERR_NOINTERFACE, "DIERR_NOINTERFACE"},
    {DIERR_GENERIC, "DIERR_GENERIC"},
    {DIERR_NOAGGREGATION, "DIERR_NOAGGREGATION"},
    {DIERR_INSUFFICIENTPRIVS, "DIERR_INSUFFICIENTPRIVS"},
    {DIERR_DEVICEFULL, "DIERR_DEVICEFULL"},
    {DIERR_MOREDATA, "DIERR_MOREDATA"},
    {DIERR_NOTDOWNLOADED, "DIERR_NOTDOWNLOADED"},
    {DIERR_HASEFFECTS, "DIERR_HASEFFECTS"},
    {DIERR_NOTEXCLUSIVEACQUIRED, "DIERR_NOTEXCLUSIVEACQUIRED"},
    {DIERR_INCOMPLETEEFFECT, "DIERR_INCOMPLETEEFFECT"},
    {DIERR_NOTBUFFERED, "DIERR_NOTBUFFERED"},
    {DIERR_EFFECTPLAYING, "DIERR_EFFECTPLAYING"},
    {DIERR_UNPLUGGED, "DIERR_UNPLUGGED"},
    {DIERR_REPORTFULL, "DIERR_REPORTFULL"},
    {DIERR_MAPFILEFAIL, "DIERR_MAPFILEFAIL"},
    {DIERR_OTHERAPPHASPRIO, "DIERR_OTHERAPPHASPRIO"},
    {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
    {DIERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
    {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
    {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
    {DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
    {DIERR_ACQUIRED, "DIERR_ACQUIRED"},
    {DIERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
};

}  // namespace

// Compares the whole HRESULT in a linear search. A code outside the table, success codes included,
// gets the fallback text, so the answer is never null; it points at a string literal and must not
// be freed.
const char* ksError::CodeName(HRESULT code) {
  for (const CodeNameEntry& entry : kCodeNames)
    if (entry.code == code) return entry.name;
  return "UNKNOWN ERROR CODE";
}

void ksError::Format(krString& out, HRESULT code, const char* context) {
  out.Assign("(");
  // A null context counts as empty text, giving for example "()ksError::Error (DIERR_INPUTLOST) :
  // ERROR".
  out.AppendText(context ? context : "");
  out.AppendText(")ksError::Error (");
  out.AppendText(CodeName(code));
  out.AppendText(") : ERROR");
}

bool ksError::Error(HRESULT code, const char* context) {
  krString text;
  Format(text, code, context);
  // The finished text goes in as an argument of "%s", so a percent sign in the context is not
  // taken for a format.
  krLogReport(kiLOG_INPUT_ERROR, "Libs\\KRLIB\\Input\\kiError", __LINE__, "%s", text.GetText());
  return true;
}
