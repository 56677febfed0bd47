// The OS version code and the PDA model code of the terminal.
#include "device/fixed_text.h"
#include "device/registry_key.h"
#include "engine/barcode_template.h"

#include <cstring>

namespace {

// Identities contain one another ("VX31" holds "VX3", "VOXA_VX5_CE" holds
// "VX5"): the first one found in this order decides.
struct ModelIdentity {
    LPCWSTR lpszIdentity;
    int nModel;
};
const ModelIdentity kModelIdentities[] = {
    {TEXT("VX7"), 3}, {TEXT("QZ4100K"), 3},     {TEXT("VX8"), 2}, {TEXT("VX31"), 2},
    {TEXT("VX3"), 1}, {TEXT("VOXA_VX5_CE"), 4}, {TEXT("VX5"), 2},
};

}  // namespace

int CBarcodeTemplate::GetOSVersion() {
    OSVERSIONINFOW stInfo;
    memset(&stInfo, 0, sizeof(stInfo));
    stInfo.dwOSVersionInfoSize = sizeof(stInfo);
    // A failed call leaves the structure zeroed, which is the unknown release.
    GetVersionExW(&stInfo);

    int nVersion = 0;
    if (stInfo.dwMajorVersion == 6) {
        nVersion = 2;
    } else if (stInfo.dwMajorVersion == 5 && stInfo.dwMinorVersion == 2) {
        nVersion = 3;
    } else if (stInfo.dwMajorVersion == 5 && stInfo.dwMinorVersion == 0) {
        nVersion = 1;
    }
    m_nOSVersion = nVersion;
    return nVersion;
}

int CBarcodeTemplate::GetPDAModel() {
    int nModel = 0;
    RegistryKey key(HKEY_LOCAL_MACHINE, TEXT("Ident"));
    if (key.IsOpen()) {
        WCHAR szName[30];
        if (QueryTerminatedString(key, TEXT("OrigName"), szName, 30)) {
            CString strName(szName);
            for (const ModelIdentity& identity : kModelIdentities) {
                if (strName.Find(identity.lpszIdentity) >= 0) {
                    nModel = identity.nModel;
                    break;
                }
            }
        }
        key.Close();
    }
    m_nPDAModel = nModel;
    return nModel;
}
