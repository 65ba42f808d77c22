// Playing sound files and naming sound devices.
#include "OmbCom.h"

#include "MessageBox.h"

#include <cstring>
#include <string>

OMBCOM_API MCIERROR PlayMciFile(HWND notify, const char* file, const char* deviceType, int* deviceId)
{
    MCIDEVICEID id = 0;
    MCIERROR error = MciOpen(deviceType, file, &id);
    if (error) {
        return error;
    }
    if (deviceId) {
        *deviceId = static_cast<int>(id);
    }
    error = MciPlay(id, notify);
    if (error) {
        MciClose(id);
        return error;
    }
    return 0;
}

OMBCOM_API MCIERROR PlayWavFile(HWND notify, const char* file, int* deviceId)
{
    return PlayMciFile(notify, file, "WaveAudio", deviceId);
}

OMBCOM_API MCIERROR PlayMciFileFromType(HWND notify, const char* file, UINT deviceType, int* deviceId)
{
    char name[64];
    const MCIERROR error = GetMciDevice(deviceType, name, sizeof name);
    if (error) {
        return error;
    }
    return PlayMciFile(notify, file, name, deviceId);
}

OMBCOM_API MCIERROR StopMciFile(int deviceId)
{
    return MciClose(static_cast<MCIDEVICEID>(deviceId));
}

OMBCOM_API int IsMciInstall(const char* deviceType)
{
    char name[64];
    const UINT type = MciDeviceTypeOfName(deviceType);
    return (type != 0 && MciFirstDeviceName(type, name, sizeof name) == 0) ? 1 : 0;
}

OMBCOM_API int IsMciInstallFromType(UINT deviceType)
{
    char name[64];
    if (GetMciDevice(deviceType, name, sizeof name) != 0) {
        return 0;
    }
    return IsMciInstall(name);
}

OMBCOM_API MCIERROR GetMciDevice(UINT deviceType, char* buffer, UINT size)
{
    return MciFirstDeviceName(deviceType, buffer, size);
}

OMBCOM_API int GetMciDeviceTypeFromFileName(const char* file, int* deviceType)
{
    char extension[260];
    GetExtension(file, extension);
    AlphabetUpper(extension);
    int type = 0;
    if (std::strstr(extension, "WAV")) {
        type = MCI_DEVTYPE_WAVEFORM_AUDIO;
    }
    if (std::strstr(extension, "MID")) {
        type = MCI_DEVTYPE_SEQUENCER;
    }
    if (deviceType) {
        *deviceType = type;
    }
    return type != 0 ? 1 : 0;
}

OMBCOM_API int MciMsgBox(HWND window, MCIERROR error, const char* caption, UINT type)
{
    char text[512];
    if (!MciGetErrorString(error, text, sizeof text)) {
        std::strcpy(text, "不明なエラーです。");
    }
    return MessageBox(window, text, caption ? caption : "", type);
}
