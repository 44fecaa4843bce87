# shellcheck shell=bash
# What the Wine checks and their prefix share: the tree, the prefix in its
# wine/ folder, the ports and the adapters the prefix's registry describes.
# Sourced from the project's root after scripts/lib/common.sh, emulator.sh
# and windows.sh, with the tree as the first argument of the script.
tree=${1:?the Windows tree}
wine_environment "$tree/wine"
# shellcheck disable=SC2034 # for the scripts
{
  ports=$tree/wine/ports
  port=7         # the emulator's port, mapped to Wine's COM7
  missing_port=8 # a Wine COM port whose device does not exist
  flasher=$tree/korvantemis-flash.exe
  emulator=${KORVANTEMIS_DEVSIM:-$tree/linux/korvantemis-devsim}
}

# The emulator's port as an FTDI adapter, and the extra port as one whose
# latency timer is no timer, in the keys where Windows keeps devices and
# their drivers (Wine's device-setup API lists no ports: the flasher reads
# the registry itself then). The adapter's USB socket, which Windows gives
# only through that API, is in LocationPaths, the stand-in the flasher reads
# under Wine; the extra port has none.
# shellcheck disable=SC2034 # for the scripts
{
  enum='HKLM\SYSTEM\CurrentControlSet\Enum'
  class_key='HKLM\SYSTEM\CurrentControlSet\Control\Class\{4d36e978-e325-11ce-bfc1-08002be10318}'
  ftdi="$enum\\FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"
  other="$enum\\FTDIBUS\\VID_0403+PID_6015+DN01ABCDA\\0000"
  ftdi_socket='PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)'
  ftdi_name="USB Serial Port (COM$port)"
}

# One more entry in the port table, after Wine's own, whose device does not
# exist: the table is then not in ascending port order.
# The key is volatile, and Wine's own services write it as they start: the
# entry is added, and added again before it is needed, until it shows.
# shellcheck disable=SC2154 # wine_dir is windows.sh's
add_extra_port() {
  local _
  for _ in $(seq 50); do
    wine_reg_add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' '\Device\Extra3' REG_SZ COM3
    wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Extra3' >"$wine_dir/reg.out" 2>&1 </dev/null &&
      grep -q 'COM3' "$wine_dir/reg.out" && return 0
    sleep 0.1
  done
  fail "COM3 does not stay in the port table: $(cat "$wine_dir/reg.out")"
}
