/* Stand-in for the unchanged application: a plain program linked against libhidapi-hidraw.
   Run with the simulator preloaded, it finds the scenario's device, opens it by serial, does the
   reset handshake, checks that a refused function stays inside the simulator, prints "ready" and
   then waits for the device to go away. Exit 0 when everything behaved as expected. */
#include <hidapi/hidapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kov_device_constants.h"

int main(int argc, char** argv) {
  wchar_t serial[64];
  unsigned char report[64];
  wchar_t text[32];
  int found = 0;
  int n = 0;
  int i = 0;
  hid_device* dev = NULL;
  struct hid_device_info* list = NULL;
  struct hid_device_info* d = NULL;

  if (argc < 2) return 2;
  mbstowcs(serial, argv[1], 63);
  serial[63] = 0;
  if (hid_init() != 0) return 3;
  list = hid_enumerate(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID);
  for (d = list; d; d = d->next) {
    if (d->serial_number && wcscmp(d->serial_number, serial) == 0) found = 1;
  }
  hid_free_enumeration(list);
  if (!found) {
    fprintf(stderr, "probe: device not enumerated\n");
    return 4;
  }
  dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, serial);
  if (!dev) return 5;
  memset(report, 0, sizeof report);
  report[0] = 3;
  report[1] = 3;
  report[10] = 1;
  report[11] = 1;
  if (hid_write(dev, report, sizeof report) != 64) return 6;
  n = hid_read_timeout(dev, report, sizeof report, 2000);
  if (n != 64 || report[1] != 4) {
    fprintf(stderr, "probe: no reset answer (%d)\n", n);
    return 7;
  }
  if (hid_get_serial_number_string(dev, text, 32) != -1) return 8;
  printf("ready\n");
  fflush(stdout);
  for (i = 0; i < 150; ++i) {
    n = hid_read_timeout(dev, report, sizeof report, 100);
    if (n < 0) break;
  }
  if (n >= 0) {
    fprintf(stderr, "probe: the device never went away\n");
    return 9;
  }
  if (!wcsstr(hid_error(dev), L"unexpected poll error")) {
    fprintf(stderr, "probe: unexpected error text %ls\n", hid_error(dev));
    return 10;
  }
  hid_close(dev);
  hid_exit();
  printf("unplugged\n");
  return 0;
}
