/*
 * Builds one INI-style text of known USB ids on the first call and returns that same string by
 * reference on every later call.
 */
#include "devices/transports/usb_devices.h"

// Vendor id -> name under "Vendors"; per vendor, product id -> "model;kind;protocol".
const std::string& TabelaUSBEmbutida() {
  // The ';' separates fields because a model may hold a comma, as "Tanca,TP-550" does. Trailing
  // fields may be absent: 2303 stops after its kind and 0b00 has just a name, so a reader must
  // accept short entries.
  static const std::string tabela = R"(; Known USB devices: model;kind;protocol
[Vendors]
0483=STMicroelectronics
04b8=Epson
0525=PLX Technology
067b=Prolific
0a5f=Zebra
0b1b=Bematech
0dd4=Custom
0fe6=Sospita
154f=Shandong New
1753=Gertec
1c8a=Shin Heung
1cbe=Texas Instruments
20d1=Dascom
23b8=Daruma
2d84=Zhuhai J-Speed
3036=Control iD

[0483]
5743=Tanca,TP-550;1;10

[04b8]
0202=USB Controller;0;1
0e03=TM-T20;1;1
0e27=TM-T20X;1;1

[0525]
a4a7=Tanca, TS-1000;3;2

[067b]
2303=USB-to-Serial Comm Port;0

[0a5f]
00d3=GC420t;2;0

[0b1b]
0003=MP-4200 TH;1;2
0006=MP-5100 TH;1;2
0007=MP-2800 TH;1;1

[0dd4]
018e=Q3X;1;7
818e=Q3X;1;7

[0fe6]
811e=Tanca, TP-650;1;10

[154f]
1000=Elgin, L42;2;0

[1753]
0b00=G250

[1c8a]
3001=Sweda, SI-300S;1;1
3002=Sweda, SI-300S;1;1

[1cbe]
0002=Dimep, D-Print 250;1;1

[20d1]
0700=Elgin, L42 PRO;2;0
7007=Elgin, I7;1;1
7008=Elgin, I9;1;1

[23b8]
0005=DR800;1;3

[2d84]
7589=Elgin, L42DT;2;0

[3036]
0001=Print iD;1;1
)";
  return tabela;
}
