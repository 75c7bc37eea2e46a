# Sourced by the scripts that run the helper programs under Wine
# (serve_test.sh, stop_test.sh): gzip.exe on the Windows PATH (from
# WINDOWS_GZIP_DIR), the temporary directory of Windows programs under Wine,
# where the programs make their private directories, and the list of those.
export WINEPATH
WINEPATH=$(winepath -w "${WINDOWS_GZIP_DIR:?}")
windows_temp=$(winepath -u "$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')")
[ -d "$windows_temp" ] || { echo "FAIL: no temporary directory of Wine at '$windows_temp'"; exit 1; }
private_dirs() { (cd "$windows_temp" && ls -d pagestow-* 2>/dev/null || true); }
