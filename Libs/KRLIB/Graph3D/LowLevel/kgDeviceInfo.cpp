/*
 * Turns Direct3D constants, device choices and start-up codes into text for logs and error
 * messages. The functions keep no state; format names point to static strings, while the composed
 * texts are returned as krString values. Device creation logs the description and both surface
 * formats, and the start-up path reports its failures through the error texts.
 */
#include "Graph3D/LowLevel/kgDeviceInfo.h"

namespace {

struct FormatName {
  D3DFORMAT format;
  const char* name;
};

// Searched from top to bottom. A format missing here, such as the floating-point texture formats,
// still works elsewhere but is named "Unknown format".
constexpr FormatName kFormatNames[] = {
    {D3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"},
    {D3DFMT_R3G3B2, "D3DFMT_R3G3B2"},
    {D3DFMT_A8, "D3DFMT_A8"},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10"},
    {D3DFMT_G16R16, "D3DFMT_G16R16"},
    {D3DFMT_A8P8, "D3DFMT_A8P8"},
    {D3DFMT_P8, "D3DFMT_P8"},
    {D3DFMT_L8, "D3DFMT_L8"},
    {D3DFMT_A8L8, "D3DFMT_A8L8"},
    {D3DFMT_A4L4, "D3DFMT_A4L4"},
    {D3DFMT_V8U8, "D3DFMT_V8U8"},
    {D3DFMT_L6V5U5, "D3DFMT_L6V5U5"},
    {D3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8"},
    {D3DFMT_V16U16, "D3DFMT_V16U16"},
    {D3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10"},
    {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D32, "D3DFMT_D32"},
    {D3DFMT_D15S1, "D3DFMT_D15S1"},
    {D3DFMT_D24S8, "D3DFMT_D24S8"},
    {D3DFMT_D24X8, "D3DFMT_D24X8"},
    {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
    {D3DFMT_D16, "D3DFMT_D16"},
    {D3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA"},
    {D3DFMT_INDEX16, "D3DFMT_INDEX16"},
    {D3DFMT_INDEX32, "D3DFMT_INDEX32"},
    {D3DFMT_DXT1, "D3DFMT_DXT1"},
    {D3DFMT_DXT2, "D3DFMT_DXT2"},
    {D3DFMT_YUY2, "D3DFMT_YUY2"},
    {D3DFMT_DXT3, "D3DFMT_DXT3"},
    {D3DFMT_DXT4, "D3DFMT_DXT4"},
    {D3DFMT_DXT5, "D3DFMT_DXT5"},
    {D3DFMT_UYVY, "D3DFMT_UYVY"},
    {D3DFMT_FORCE_DWORD, "D3DFMT_FORCE_DWORD"},
};

}  // namespace

const char* kgFormatName(D3DFORMAT format) {
  for (const FormatName& entry : kFormatNames)
    if (entry.format == format) return entry.name;
  // D3DFMT_UNKNOWN ends here too, so a device set up without an automatic depth buffer logs its
  // depth format this way.
  return "Unknown format";
}

krString kgDeviceDescription(const kgAdapterInfo& adapter, const kgDeviceTypeInfo& device, u32 behavior) {
  const bool hal = device.m_type == D3DDEVTYPE_HAL;
  krString text(device.m_pName);
  // The three processing modes are separate bits tested in this order, and the first one set names
  // the mode. Other flags, such as the pure-device bit, don't affect the text; with none of the
  // three set, the name gets no suffix.
  if (behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    text.AppendText(hal ? " (hw vp)" : " (simulated hw vp)");
  } else if (behavior & D3DCREATE_MIXED_VERTEXPROCESSING) {
    text.AppendText(hal ? " (mixed vp)" : " (simulated mixed vp)");
  } else if (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
    text.AppendText(" (sw vp)");
  }
  // The adapter's description is added for HAL alone, since the reference device is a software
  // rasteriser and doesn't stand for the card.
  if (hal) {
    // The identifier's text may lack its terminator; it is read within its room.
    char description[sizeof(adapter.m_identifier.Description) + 1];
    krString::StrNCpy(description, adapter.m_identifier.Description, sizeof(adapter.m_identifier.Description));
    description[sizeof(description) - 1] = 0;
    text.AppendText(": ");
    text.AppendText(description);
  }
  return text;
}

krString GetStartErrorText(i32 code, bool exitNotice) {
  const char* text;
  // The codes have their top bit set and are negative as i32, so the cast is needed for them to
  // match the unsigned labels.
  switch (static_cast<u32>(code)) {
    case 0x80000104u:
      text = "Unable to create the main window.";
      break;
    case 0x80000105u:
      text = "Unable to create the Direct3D device.";
      break;
    case 0x82000001u:
      text =
          "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
          "installed on your system.";
      break;
    case 0x82000003u:
      text = "Could not find any compatible Direct3D\ndevices.";
      break;
    case 0x82000004u:
      text =
          "This program cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
          "desktop settings to a\n16- or 32-bit display mode and re-run this\nprogram.";
      break;
    case 0x82000005u:
      text =
          "No hardware-accelerated Direct3D devices were found.\nCheck if your videocard driver is up to date and "
          "supports DirectX 9.0 \n.";
      break;
    // Codes without a text of their own, zero included, get the generic one, so text is set on
    // every path.
    default:
      text = "Generic application error.\n";
      break;
  }
  krString result(text);
  if (exitNotice) result.AppendText("\n\nThis program will now exit.");
  return result;
}
