#!/usr/bin/env bash
# libkelmora.so exports the choice dialog and the text file viewer, and needs no Qt for them.
#   dialog_exports_test.sh LIBKELMORA
set -euo pipefail
kelmora=$1
failures=0
symbols=$(nm -DC --defined-only "$kelmora")
for name in 'AskDlg(' 'GetTextRect(' 'CITAskDlg::CITAskDlg(' 'CITAskDlg::AdjustFace(' 'CITAskDlg::Dispatch(' \
    'CITAskDlg::GetItemNo' 'CITAskDlg::Destroy(' 'typeinfo for CITAskDlg' 'StaticText::StaticText(' \
    'StaticText::SetText(' 'StaticText::Refresh(' 'KMIcon::KMIcon(' 'KMIcon::SetIcon(' 'OpenView(' \
    'viewtxt::viewtxt(' 'viewtxt::OpenF(' 'viewtxt::CloseF(' 'viewtxt::OEM_ANSI(' 'viewtxt::PBOpen(' \
    'viewtxt::PBPrint(' 'viewtxt::Dispatch(' 'viewtxt::RestoreSize(' 'typeinfo for viewtxt'; do
    if ! grep -qF " $name" <<<"$symbols"; then
        echo "FAIL: libkelmora.so does not export $name" >&2
        failures=$((failures + 1))
    fi
done
if readelf -d "$kelmora" | grep -q 'NEEDED.*libQt'; then
    echo "FAIL: libkelmora.so needs Qt" >&2
    failures=$((failures + 1))
fi
((failures == 0)) && echo "the choice dialog and the viewer are exported"
exit $((failures > 0))
