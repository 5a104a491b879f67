<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="vi">
<context>
    <name>BinaryReport</name>
    <message>
        <source>
BẢNG VECTOR (Cortex-M) @ %1
</source>
        <translation>
VECTOR TABLE (Cortex-M) @ %1
</translation>
    </message>
    <message>
        <source>không nằm trong SRAM?</source>
        <translation>not in SRAM?</translation>
    </message>
    <message>
        <source>không dùng</source>
        <translation>unused</translation>
    </message>
    <message>
        <source>thiếu bit Thumb!</source>
        <translation>missing Thumb bit!</translation>
    </message>
    <message>
        <source>  (bảng vector có vẻ dừng ở đây: từ %1 trở đi là code / dữ liệu)
</source>
        <translation>  (the vector table seems to end here: from %1 on it is code / data)
</translation>
    </message>
    <message>
        <source>  Cảnh báo: đầu file có vẻ không phải bảng vector (SP ngoài SRAM hoặc Reset_Handler thiếu bit Thumb)
</source>
        <translation>  Warning: the start of the file does not look like a vector table (SP outside SRAM or Reset_Handler missing the Thumb bit)
</translation>
    </message>
    <message>
        <source>Binary thô (.bin)</source>
        <translation>Raw binary (.bin)</translation>
    </message>
    <message>
        <source>Định dạng   : %1
</source>
        <translation>Format      : %1
</translation>
    </message>
    <message>
        <source>Record      : %1 dòng, %2 record dữ liệu, %3 record 04 (ext linear), %4 record 02 (ext segment)%5
</source>
        <translation>Records     : %1 lines, %2 data records, %3 type-04 records (ext linear), %4 type-02 records (ext segment)%5
</translation>
    </message>
    <message>
        <source>, có record 05</source>
        <translation>, has type-05 record</translation>
    </message>
    <message>
        <source>Địa chỉ nạp : %1 (file .bin không chứa địa chỉ, lấy từ ô &quot;Địa chỉ&quot; trong khung Firmware)
</source>
        <translation>Load address: %1 (.bin files carry no address; taken from the &quot;Address&quot; field in the Firmware box)
</translation>
    </message>
    <message>
        <source>Dữ liệu     : %1 byte (0x%2) trong %3 segment
</source>
        <translation>Data        : %1 bytes (0x%2) in %3 segment(s)
</translation>
    </message>
    <message>
        <source>Vùng nhớ    : %1 .. %2 (trải dài %3 byte)
</source>
        <translation>Memory      : %1 .. %2 (spans %3 bytes)
</translation>
    </message>
    <message>
        <source>
SEGMENT
  #   Bắt đầu      Kết thúc     Kích thước
</source>
        <translation>
SEGMENTS
  #   Start        End          Size
</translation>
    </message>
    <message>
        <source>      (khoảng trống %1 byte)
</source>
        <translation>      (gap of %1 bytes)
</translation>
    </message>
    <message>
        <source>... (chỉ hiện %1 byte đầu)
</source>
        <translation>... (only the first %1 bytes are shown)
</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Hex dump</source>
        <translation>Hex dump</translation>
    </message>
    <message>
        <source>File        : %1
Loại        : %2
</source>
        <translation>File        : %1
Type        : %2
</translation>
    </message>
    <message>
        <source>Chip        : %1
</source>
        <translation>Chip        : %1
</translation>
    </message>
    <message>
        <source>Kích thước  : %1 byte
</source>
        <translation>Size        : %1 bytes
</translation>
    </message>
    <message>
        <source>Địa chỉ nạp : %1 (gợi ý)
</source>
        <translation>Load address: %1 (suggested)
</translation>
    </message>
    <message>
        <source>Flash       : %1, %2, %3
</source>
        <translation>Flash       : %1, %2, %3
</translation>
    </message>
    <message>
        <source>
SEGMENT (nạp vào RAM / map từ flash)
  #   Địa chỉ nạp  Offset file  Kích thước
</source>
        <translation>
SEGMENTS (loaded into RAM / mapped from flash)
  #   Load addr    File offset  Size
</translation>
    </message>
    <message>
        <source>
ỨNG DỤNG (esp_app_desc_t)
  Project : %1
  Version : %2
  Build   : %3 %4
  ESP-IDF : %5
</source>
        <translation>
APPLICATION (esp_app_desc_t)
  Project : %1
  Version : %2
  Build   : %3 %4
  ESP-IDF : %5
</translation>
    </message>
    <message>
        <source>
BẢNG PHÂN VÙNG
  Tên              Loại            Offset      Kích thước
</source>
        <translation>
PARTITION TABLE
  Name             Type            Offset      Size
</translation>
    </message>
    <message>
        <source>, %1 phân vùng</source>
        <translation>, %1 partitions</translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>File quá lớn (%1 MB), giới hạn %2 MB</source>
        <translation>File too large (%1 MB), limit is %2 MB</translation>
    </message>
    <message>
        <source>File .map này không phải linker map của GNU ld hoặc armlink (Keil)</source>
        <translation>This .map file is not a GNU ld or armlink (Keil) linker map</translation>
    </message>
    <message>
        <source> (đuôi .bin nhưng nội dung là ELF)</source>
        <translation> (.bin extension but the content is ELF)</translation>
    </message>
    <message>
        <source>Đuôi .%1 nhưng nội dung không phải ELF (có thể là linker script hoặc file hỏng)</source>
        <translation>.%1 extension but the content is not ELF (maybe a linker script or a corrupted file)</translation>
    </message>
    <message>
        <source>Không nhận ra loại file .%1. Hỗ trợ: .hex .bin (firmware), .elf .axf .o .so (ELF), .a (thư viện tĩnh), .map (linker map)</source>
        <translation>Unknown file type .%1. Supported: .hex .bin (firmware), .elf .axf .o .so (ELF), .a (static library), .map (linker map)</translation>
    </message>
    <message>
        <source>
Section trong từng segment:
</source>
        <translation>
Sections in each segment:
</translation>
    </message>
    <message>
        <source>  (không có section)
</source>
        <translation>  (no sections)
</translation>
    </message>
    <message>
        <source>DYNAMIC SYMBOL TABLE (không có .symtab, file đã strip):
</source>
        <translation>DYNAMIC SYMBOL TABLE (no .symtab, file is stripped):
</translation>
    </message>
    <message>
        <source>  (không có symbol)
</source>
        <translation>  (no symbols)
</translation>
    </message>
    <message>
        <source>Định dạng   : %1 (%2-bit, %3 endian)
</source>
        <translation>Format      : %1 (%2-bit, %3 endian)
</translation>
    </message>
    <message>
        <source>Loại        : %1
</source>
        <translation>Type        : %1
</translation>
    </message>
    <message>
        <source>Kiến trúc   : %1
</source>
        <translation>Machine     : %1
</translation>
    </message>
    <message>
        <source>
KÍCH THƯỚC (như lệnh size)
</source>
        <translation>
SIZE (like the size command)
</translation>
    </message>
    <message>
        <source>  -&gt; flash dùng ≈ text + data = %1 byte, RAM dùng ≈ data + bss = %2 byte
</source>
        <translation>  -&gt; flash used ≈ text + data = %1 bytes, RAM used ≈ data + bss = %2 bytes
</translation>
    </message>
    <message>
        <source>Tổng quan</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>Vùng nhớ (segment)</source>
        <translation>Memory (segments)</translation>
    </message>
    <message>
        <source>Section</source>
        <translation>Sections</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Symbols</translation>
    </message>
    <message>
        <source>Archive (thư viện tĩnh)</source>
        <translation>Archive (static library)</translation>
    </message>
    <message>
        <source>Kích thước</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>  #  %1 %2  Định dạng
</source>
        <translation>  #  %1 %2  Format
</translation>
    </message>
    <message>
        <source>không phải ELF (COFF / dữ liệu khác?)</source>
        <translation>not ELF (COFF / other data?)</translation>
    </message>
    <message>
        <source>File        : %1
Định dạng   : %2
Member      : %3

</source>
        <translation>File        : %1
Format      : %2
Members     : %3

</translation>
    </message>
    <message>
        <source>DANH SÁCH MEMBER
</source>
        <translation>MEMBER LIST
</translation>
    </message>
    <message>
        <source>
(ẩn %1 section debug, rỗng hoặc chỉ giữ chỗ)
</source>
        <translation>
(%1 debug, empty or placeholder sections hidden)
</translation>
    </message>
    <message>
        <source>(file .o của project)</source>
        <translation>(project .o files)</translation>
    </message>
    <message>
        <source>(linker cấp: byte đệm, heap, stack)</source>
        <translation>(allocated by linker: padding, heap, stack)</translation>
    </message>
    <message>
        <source>THEO THƯ VIỆN
</source>
        <translation>BY LIBRARY
</translation>
    </message>
    <message>
        <source>
THEO FILE OBJECT
</source>
        <translation>
BY OBJECT FILE
</translation>
    </message>
    <message>
        <source>Địa chỉ      Kích thước  Đầu ra               Section                                  File
</source>
        <translation>Address      Size        Output               Section                                  File
</translation>
    </message>
    <message>
        <source>GNU ld không ghi kích thước symbol: cột Kích thước là ước lượng, tính tới symbol kế tiếp trong cùng input section.
Symbol static không có trong map; xem chúng ở trang Input section.

</source>
        <translation>GNU ld does not record symbol sizes: the Size column is an estimate, measured up to the next symbol in the same input section.
Static symbols are not in the map; see them on the Input section page.

</translation>
    </message>
    <message>
        <source>Địa chỉ      Kích thước  Section              Symbol                                   File
</source>
        <translation>Address      Size        Section              Symbol                                   File
</translation>
    </message>
    <message>
        <source>Tên</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>
VÙNG NHỚ
  %1 Bắt đầu      Dung lượng    Đã dùng       Tỉ lệ
</source>
        <translation>
MEMORY REGIONS
  %1 Start        Capacity      Used          Usage
</translation>
    </message>
    <message>
        <source>
File map không ghi giới hạn vùng nhớ, nên không tính được tỉ lệ đã dùng.
</source>
        <translation>
The map file does not record memory limits, so usage percentages cannot be calculated.
</translation>
    </message>
    <message>
        <source>
INPUT SECTION LỚN NHẤT
  Kích thước  Địa chỉ      Section                                  File
</source>
        <translation>
LARGEST INPUT SECTIONS
  Size        Address      Section                                  File
</translation>
    </message>
    <message>
        <source>Linker đã loại %1 section không dùng, tổng %2 byte.

Kích thước  Section                                  File
</source>
        <translation>The linker removed %1 unused sections, %2 bytes in total.

Size        Section                                  File
</translation>
    </message>
    <message>
        <source>Theo file</source>
        <translation>By file</translation>
    </message>
    <message>
        <source>Input section</source>
        <translation>Input section</translation>
    </message>
    <message>
        <source>Đã loại bỏ</source>
        <translation>Discarded</translation>
    </message>
    <message>
        <source>Không đủ bộ nhớ để lập báo cáo của file này</source>
        <translation>Not enough memory to build the report of this file</translation>
    </message>
    <message>
        <source>... (còn %1 section không liệt kê)</source>
        <translation>... (%1 more sections not listed)</translation>
    </message>
    <message>
        <source>... (còn %1 dòng không hiển thị)
</source>
        <translation>... (%1 more lines not shown)
</translation>
    </message>
</context>
<context>
    <name>BinaryViewDialog</name>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; &amp;nbsp;—&amp;nbsp; %2&lt;br&gt;%3</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; &amp;nbsp;—&amp;nbsp; %2&lt;br&gt;%3</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Lỗi: %2</source>
        <translation>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Error: %2</translation>
    </message>
    <message>
        <source>Binary file</source>
        <translation>Binary file</translation>
    </message>
    <message>
        <source>Mở file khác...</source>
        <translation>Open another file...</translation>
    </message>
    <message>
        <source>Lưu báo cáo...</source>
        <translation>Save report...</translation>
    </message>
    <message>
        <source>Đóng</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Binary file - %1</source>
        <translation>Binary file - %1</translation>
    </message>
    <message>
        <source>Chọn file nhị phân</source>
        <translation>Choose a binary file</translation>
    </message>
    <message>
        <source>Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Firmware (*.hex *.ihx *.bin);;ELF (*.elf *.axf *.out *.o *.so *.so.*);;Thư viện tĩnh (*.a *.lib);;Linker map (*.map);;Tất cả (*)</source>
        <translation>Supported (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Firmware (*.hex *.ihx *.bin);;ELF (*.elf *.axf *.out *.o *.so *.so.*);;Static libraries (*.a *.lib);;Linker map (*.map);;All files (*)</translation>
    </message>
    <message>
        <source>Lưu báo cáo</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>ChipDb</name>
    <message>
        <source>STM32 (PID chưa có trong bảng)</source>
        <translation>STM32 (PID not in the table)</translation>
    </message>
</context>
<context>
    <name>CommandEngine</name>
    <message>
        <source>Thiếu dấu &quot; đóng</source>
        <translation>Missing closing &quot;</translation>
    </message>
    <message>
        <source>Lệnh không tồn tại: &apos;%1&apos;. Gõ &apos;help&apos; để xem danh sách.</source>
        <translation>Unknown command: &apos;%1&apos;. Type &apos;help&apos; for the list.</translation>
    </message>
    <message>
        <source>Thiếu giá trị cho --%1. Cú pháp: %2</source>
        <translation>Missing value for --%1. Usage: %2</translation>
    </message>
    <message>
        <source>Cú pháp: %1</source>
        <translation>Usage: %1</translation>
    </message>
    <message>
        <source>Các lệnh (nhiều lệnh trên một dòng: cách nhau bởi &apos;;&apos;, path có dấu cách: &quot;...&quot;):
</source>
        <translation>Commands (several per line: separate with &apos;;&apos;, paths with spaces: &quot;...&quot;):
</translation>
    </message>
    <message>
        <source>Ctrl+C trong console để hủy thao tác đang chạy.</source>
        <translation>Ctrl+C in the console cancels the running operation.</translation>
    </message>
    <message>
        <source>Không có lệnh &apos;%1&apos;</source>
        <translation>No command &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Script lồng nhau quá sâu</source>
        <translation>Scripts nested too deeply</translation>
    </message>
    <message>
        <source>Không mở được script %1</source>
        <translation>Cannot open script %1</translation>
    </message>
    <message>
        <source>Script dừng ở dòng %1</source>
        <translation>Script stopped at line %1</translation>
    </message>
    <message>
        <source>Đã hủy</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>Không tìm thấy cổng serial nào</source>
        <translation>No serial ports found</translation>
    </message>
    <message>
        <source>Không tìm thấy ST-LINK nào</source>
        <translation>No ST-LINK found</translation>
    </message>
    <message>
        <source>ST-LINK đang cắm:
</source>
        <translation>Connected ST-LINK probes:
</translation>
    </message>
    <message>
        <source>Địa chỉ không hợp lệ: %1</source>
        <translation>Invalid address: %1</translation>
    </message>
    <message>
        <source>File .hex đã chứa địa chỉ - bỏ qua địa chỉ %1</source>
        <translation>.hex file already contains addresses - ignoring address %1</translation>
    </message>
    <message>
        <source>File .bin không có địa chỉ - dùng mặc định %1</source>
        <translation>.bin file has no address - using default %1</translation>
    </message>
    <message>
        <source>Chưa có firmware - truyền đường dẫn file hoặc dùng &apos;load &lt;file&gt;&apos; trước</source>
        <translation>No firmware yet - pass a file path or use &apos;load &lt;file&gt;&apos; first</translation>
    </message>
    <message>
        <source>Đã load %1: %2</source>
        <translation>Loaded %1: %2</translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>File %1 rỗng</source>
        <translation>File %1 is empty</translation>
    </message>
    <message>
        <source>%1 -&gt; %2 (%3 byte)</source>
        <translation>%1 -&gt; %2 (%3 bytes)</translation>
    </message>
    <message>
        <source>Intel HEX: %1 dòng, %2 record dữ liệu, %3 record 04 (ext linear), %4 record 02 (ext segment)%5
</source>
        <translation>Intel HEX: %1 lines, %2 data records, %3 type-04 records (ext linear), %4 type-02 records (ext segment)%5
</translation>
    </message>
    <message>
        <source>, có record 05</source>
        <translation>, has type-05 record</translation>
    </message>
    <message>
        <source>
  Cảnh báo: SP không nằm trong SRAM - đầu file có thể không phải vector table</source>
        <translation>
  Warning: SP is not in SRAM - the start of the file may not be a vector table</translation>
    </message>
    <message>
        <source>
  Cảnh báo: Reset_Handler không có bit Thumb</source>
        <translation>
  Warning: Reset_Handler has no Thumb bit</translation>
    </message>
    <message>
        <source>Baud không hợp lệ: %1</source>
        <translation>Invalid baud rate: %1</translation>
    </message>
    <message>
        <source>Đã đóng cổng</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>Đọc từ %1 trả về %2 byte thay vì %3</source>
        <translation>Reading from %1 returned %2 bytes instead of %3</translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>&apos;erase auto&apos; cần firmware đã load (hoặc dùng &apos;erase mass&apos;)</source>
        <translation>&apos;erase auto&apos; needs a loaded firmware (or use &apos;erase mass&apos;)</translation>
    </message>
    <message>
        <source>--erase phải là auto|mass|none</source>
        <translation>--erase must be auto|mass|none</translation>
    </message>
    <message>
        <source>Chưa kết nối chip (connect &lt;port&gt; [baud])</source>
        <translation>Chip not connected (connect &lt;port&gt; [baud])</translation>
    </message>
    <message>
        <source>NẠP THÀNH CÔNG</source>
        <translation>FLASHING SUCCEEDED</translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Đã lưu %1 byte vào %2</source>
        <translation>Saved %1 bytes to %2</translation>
    </message>
    <message>
        <source>Đã đọc %1 byte từ %2</source>
        <translation>Read %1 bytes from %2</translation>
    </message>
    <message>
        <source>Tần số SWD không hợp lệ: %1 (kHz)</source>
        <translation>Invalid SWD frequency: %1 (kHz)</translation>
    </message>
    <message>
        <source>--mode phải là normal|ur|hotplug</source>
        <translation>--mode must be normal|ur|hotplug</translation>
    </message>
    <message>
        <source>Với stlink, --reset phải là sw|hw</source>
        <translation>For stlink, --reset must be sw|hw</translation>
    </message>
    <message>
        <source>có dấu &quot;</source>
        <translation>it contains a double quote</translation>
    </message>
    <message>
        <source>có ký tự điều khiển</source>
        <translation>it contains a control character</translation>
    </message>
    <message>
        <source>bắt đầu bằng %1</source>
        <translation>it begins with %1</translation>
    </message>
    <message>
        <source>Không đủ bộ nhớ - lệnh đã dừng</source>
        <translation>Not enough memory - the command was stopped</translation>
    </message>
    <message>
        <source>Script %1: dòng %2 dài hơn %3 byte</source>
        <translation>Script %1: line %2 is longer than %3 bytes</translation>
    </message>
    <message>
        <source>Không đọc được script %1: %2</source>
        <translation>Could not read script %1: %2</translation>
    </message>
</context>
<context>
    <name>ElfReader</name>
    <message>
        <source>Thin archive (chỉ chứa đường dẫn) chưa được hỗ trợ</source>
        <translation>Thin archives (containing only paths) are not supported yet</translation>
    </message>
    <message>
        <source>Không phải archive (thiếu &quot;!&lt;arch&gt;&quot;)</source>
        <translation>Not an archive (missing &quot;!&lt;arch&gt;&quot;)</translation>
    </message>
    <message>
        <source>Header member hỏng tại offset %1</source>
        <translation>Corrupted member header at offset %1</translation>
    </message>
    <message>
        <source>Kích thước member không hợp lệ tại offset %1</source>
        <translation>Invalid member size at offset %1</translation>
    </message>
    <message>
        <source>Không phải file ELF (sai magic 7F 45 4C 46)</source>
        <translation>Not an ELF file (bad magic 7F 45 4C 46)</translation>
    </message>
    <message>
        <source>ELF class không hợp lệ: %1</source>
        <translation>Invalid ELF class: %1</translation>
    </message>
    <message>
        <source>ELF header bị cắt cụt</source>
        <translation>ELF header is truncated</translation>
    </message>
    <message>
        <source>Bảng section nằm ngoài file (file hỏng hoặc bị cắt)</source>
        <translation>Section table lies outside the file (corrupted or truncated file)</translation>
    </message>
    <message>
        <source>Bảng program header nằm ngoài file</source>
        <translation>Program header table lies outside the file</translation>
    </message>
    <message>
        <source>không rõ (%1)</source>
        <translation>unknown (%1)</translation>
    </message>
    <message>
        <source>REL (object file / thành phần thư viện tĩnh)</source>
        <translation>REL (object file / static library member)</translation>
    </message>
    <message>
        <source>EXEC (file thực thi)</source>
        <translation>EXEC (executable)</translation>
    </message>
    <message>
        <source>DYN (thư viện động / PIE)</source>
        <translation>DYN (shared library / PIE)</translation>
    </message>
</context>
<context>
    <name>Esp32Session</name>
    <message>
        <source>Không mở được %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>Kết nối ESP32 trên %1 (bootloader ROM)</source>
        <translation>Connecting to ESP32 on %1 (ROM bootloader)</translation>
    </message>
    <message>
        <source>Không đọc được MAC: %1</source>
        <translation>Could not read MAC: %1</translation>
    </message>
    <message>
        <source>Không đặt lại được baud %1: %2</source>
        <translation>Could not restore baud %1: %2</translation>
    </message>
    <message>
        <source>Lần thử %1: %2</source>
        <translation>Attempt %1: %2</translation>
    </message>
    <message>
        <source>Nhận diện chip</source>
        <translation>Chip detection</translation>
    </message>
    <message>
        <source>Chip trên board là %1, không phải %2</source>
        <translation>The chip on the board is %1, not %2</translation>
    </message>
    <message>
        <source>Gắn SPI flash</source>
        <translation>SPI flash attach</translation>
    </message>
    <message>
        <source>Không đọc được JEDEC ID của flash: %1</source>
        <translation>Could not read the flash JEDEC ID: %1</translation>
    </message>
    <message>
        <source>Không nhận ra dung lượng flash (JEDEC 0x%1), giả định 4 MB</source>
        <translation>Unknown flash size (JEDEC 0x%1), assuming 4 MB</translation>
    </message>
    <message>
        <source>Cấu hình SPI flash</source>
        <translation>SPI flash configuration</translation>
    </message>
    <message>
        <source>Đổi baud</source>
        <translation>Baud change</translation>
    </message>
    <message>
        <source>Cổng không chạy được baud %1: %2</source>
        <translation>The port cannot run at %1 baud: %2</translation>
    </message>
    <message>
        <source>Mất liên lạc sau khi đổi sang %1 baud - thử baud nạp thấp hơn</source>
        <translation>Lost contact after switching to %1 baud - try a lower flash baud</translation>
    </message>
    <message>
        <source>Không kết nối được bootloader ROM của ESP32 - kiểm tra đúng cổng và driver USB-UART (CP210x / CH340); board không có mạch auto-reset: giữ nút BOOT khi bấm Kết nối</source>
        <translation>Could not connect to the ESP32 ROM bootloader - check the port and the USB-UART driver (CP210x / CH340); boards without auto-reset: hold BOOT while clicking Connect</translation>
    </message>
    <message>
        <source>Đưa ESP32 vào bootloader...</source>
        <translation>Putting ESP32 into bootloader...</translation>
    </message>
    <message>
        <source>Vùng %1..%2 vượt quá dung lượng flash (%3 KB)</source>
        <translation>Range %1..%2 exceeds the flash size (%3 KB)</translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Chip: %1
</source>
        <translation>Chip: %1
</translation>
    </message>
    <message>
        <source>MAC: %1
</source>
        <translation>MAC: %1
</translation>
    </message>
    <message>
        <source>Flash: %1 KB (JEDEC %2 %3)
</source>
        <translation>Flash: %1 KB (JEDEC %2 %3)
</translation>
    </message>
    <message>
        <source>Nạp qua bootloader ROM, %1 baud</source>
        <translation>Flashing via ROM bootloader, %1 baud</translation>
    </message>
    <message>
        <source>Bootloader ROM tự xóa các sector cần thiết khi ghi</source>
        <translation>The ROM bootloader erases the needed sectors while writing</translation>
    </message>
    <message>
        <source>ESP32: bootloader ROM luôn xóa sector trước khi ghi, không bỏ qua bước xóa được</source>
        <translation>ESP32: the ROM bootloader always erases sectors before writing, erasing cannot be skipped</translation>
    </message>
    <message>
        <source>Xóa toàn bộ flash ESP32 (%1 KB, có thể mất tới vài phút)...</source>
        <translation>Erasing the entire ESP32 flash (%1 KB, may take a few minutes)...</translation>
    </message>
    <message>
        <source>Mass erase</source>
        <translation>Mass erase</translation>
    </message>
    <message>
        <source>Xóa flash thất bại</source>
        <translation>Flash erase failed</translation>
    </message>
    <message>
        <source>Đã xóa toàn bộ flash</source>
        <translation>Whole flash erased</translation>
    </message>
    <message>
        <source>Vùng xóa nằm ngoài flash</source>
        <translation>Erase range is outside the flash</translation>
    </message>
    <message>
        <source>Xóa vùng %1..%2</source>
        <translation>Erasing range %1..%2</translation>
    </message>
    <message>
        <source>Xóa vùng thất bại</source>
        <translation>Range erase failed</translation>
    </message>
    <message>
        <source>Ghi</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Ghi %1 byte (%2 vùng)...</source>
        <translation>Writing %1 bytes (%2 regions)...</translation>
    </message>
    <message>
        <source>%1 đoạn chung sector 4 KB từ %2: ghi gộp thành một vùng, khoảng trống điền 0xFF</source>
        <translation>%1 segments share 4 KB sectors from %2: written as one region, the gaps filled with 0xFF</translation>
    </message>
    <message>
        <source>  %1: %2 byte (nén còn %3 byte)</source>
        <translation>  %1: %2 bytes (compressed to %3 bytes)</translation>
    </message>
    <message>
        <source>Bắt đầu ghi %1</source>
        <translation>Begin write at %1</translation>
    </message>
    <message>
        <source>Ghi khối %1/%2 tại %3</source>
        <translation>Writing block %1/%2 at %3</translation>
    </message>
    <message>
        <source>Đọc MD5 tại %1</source>
        <translation>Reading MD5 at %1</translation>
    </message>
    <message>
        <source>MD5 sai tại %1 sau khi ghi (flash %2, file %3)</source>
        <translation>MD5 mismatch at %1 after writing (flash %2, file %3)</translation>
    </message>
    <message>
        <source>Ghi xong, MD5 từng vùng khớp</source>
        <translation>Write done, MD5 of every region matches</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>Verify %1 byte (so MD5 với flash)...</source>
        <translation>Verifying %1 bytes (comparing MD5 with flash)...</translation>
    </message>
    <message>
        <source>VERIFY SAI: vùng %1 (%2 byte) khác với file</source>
        <translation>VERIFY FAILED: region %1 (%2 bytes) differs from the file</translation>
    </message>
    <message>
        <source>Verify OK</source>
        <translation>Verify OK</translation>
    </message>
    <message>
        <source>Bootloader ROM của %1 không hỗ trợ đọc flash (chỉ ESP32 đời đầu có READ_FLASH_SLOW)</source>
        <translation>The ROM bootloader of %1 cannot read flash (only the original ESP32 has READ_FLASH_SLOW)</translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>ESP32 không có lệnh Go - dùng &quot;reset chạy app&quot;</source>
        <translation>ESP32 has no Go command - use &quot;reset and run the app&quot;</translation>
    </message>
    <message>
        <source>Reset ESP32 để chạy app</source>
        <translation>Resetting the ESP32 to run the app</translation>
    </message>
    <message>
        <source>ESP32 không có Readout Protection kiểu STM32 (bảo mật dùng Flash Encryption / eFuse)</source>
        <translation>ESP32 has no STM32-style Readout Protection (security uses Flash Encryption / eFuses)</translation>
    </message>
</context>
<context>
    <name>EspImage</name>
    <message>
        <source>Không phải ESP image (byte đầu phải là 0xE9)</source>
        <translation>Not an ESP image (the first byte must be 0xE9)</translation>
    </message>
    <message>
        <source>Số segment không hợp lệ: %1</source>
        <translation>Invalid segment count: %1</translation>
    </message>
    <message>
        <source>File bị cắt cụt ở segment %1</source>
        <translation>File truncated at segment %1</translation>
    </message>
    <message>
        <source>Segment %1 dài %2 byte vượt quá kích thước file</source>
        <translation>Segment %1 of %2 bytes exceeds the file size</translation>
    </message>
    <message>
        <source>Ứng dụng (app)</source>
        <translation>Application (app)</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
    <message>
        <source>Bảng phân vùng</source>
        <translation>Partition table</translation>
    </message>
    <message>
        <source>OTA data (boot_app0)</source>
        <translation>OTA data (boot_app0)</translation>
    </message>
    <message>
        <source>Ảnh gộp (toàn bộ flash)</source>
        <translation>Merged image (whole flash)</translation>
    </message>
    <message>
        <source>Không rõ</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>EspImageTable</name>
    <message>
        <source>Thêm file...</source>
        <translation>Add files...</translation>
    </message>
    <message>
        <source>Chọn một hoặc nhiều file .bin. Chọn file app thì bootloader + partitions cùng thư mục được thêm tự động.</source>
        <translation>Choose one or more .bin files. Choosing an app file also adds the bootloader + partitions from the same folder.</translation>
    </message>
    <message>
        <source>Xóa dòng</source>
        <translation>Remove row</translation>
    </message>
    <message>
        <source>Xóa hết</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Loại</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Chip</source>
        <translation>Chip</translation>
    </message>
    <message>
        <source>Địa chỉ</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Kích thước</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Thông tin</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Tích = nạp file này. Double-click cột Địa chỉ để sửa.</source>
        <translation>Checked = flash this file. Double-click the Address column to edit it.</translation>
    </message>
    <message>
        <source>Địa chỉ không hợp lệ: %1</source>
        <translation>Invalid address: %1</translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 %2, IDF %3, %4</source>
        <translation>%1 %2, IDF %3, %4</translation>
    </message>
    <message>
        <source>%1 phân vùng</source>
        <translation>%1 partitions</translation>
    </message>
    <message>
        <source>%1: không nhận ra loại file ESP32 - double-click cột Địa chỉ để nhập địa chỉ nạp</source>
        <translation>%1: unknown ESP32 file type - double-click the Address column to enter a load address</translation>
    </message>
    <message>
        <source>Tự thêm file cùng thư mục: %1 (bỏ tích nếu không muốn nạp)</source>
        <translation>Added files from the same folder: %1 (uncheck them if you do not want to flash them)</translation>
    </message>
    <message>
        <source>%1: chưa có địa chỉ nạp hợp lệ (double-click cột Địa chỉ để nhập)</source>
        <translation>%1: no valid load address (double-click the Address column to enter one)</translation>
    </message>
    <message>
        <source>%1: đường dẫn có dấu &quot;, ký tự điều khiển hoặc bắt đầu bằng # nên không đưa vào lệnh nạp được - đổi tên file hoặc thư mục</source>
        <translation>%1: the path holds a double quote or a control character, or begins with #, so it cannot go into a flash command - rename the file or folder</translation>
    </message>
    <message>
        <source>Chưa có file nào được tích để nạp. Bấm &quot;Thêm file...&quot; để chọn file .bin</source>
        <translation>No file is checked for flashing. Press &quot;Add files...&quot; to choose .bin files</translation>
    </message>
    <message>
        <source>Chọn file .bin cho ESP32</source>
        <translation>Choose .bin files for the ESP32</translation>
    </message>
    <message>
        <source>ESP32 binary (*.bin);;Tất cả (*)</source>
        <translation>ESP32 binary (*.bin);;All files (*)</translation>
    </message>
</context>
<context>
    <name>EspRomLoader</name>
    <message>
        <source>gói lệnh không hợp lệ (0x05)</source>
        <translation>invalid command packet (0x05)</translation>
    </message>
    <message>
        <source>chip không thực hiện được lệnh (0x06)</source>
        <translation>the chip could not execute the command (0x06)</translation>
    </message>
    <message>
        <source>sai checksum dữ liệu (0x07)</source>
        <translation>data checksum error (0x07)</translation>
    </message>
    <message>
        <source>lỗi ghi flash (0x08)</source>
        <translation>flash write error (0x08)</translation>
    </message>
    <message>
        <source>lỗi đọc flash (0x09)</source>
        <translation>flash read error (0x09)</translation>
    </message>
    <message>
        <source>độ dài đọc không hợp lệ (0x0A)</source>
        <translation>invalid read length (0x0A)</translation>
    </message>
    <message>
        <source>lỗi giải nén dữ liệu (0x0B)</source>
        <translation>data decompression error (0x0B)</translation>
    </message>
    <message>
        <source>mã lỗi 0x%1</source>
        <translation>error code 0x%1</translation>
    </message>
    <message>
        <source>ESP (không rõ dòng chip)</source>
        <translation>ESP (unknown chip family)</translation>
    </message>
    <message>
        <source>Không gửi được lệnh 0x%1: %2</source>
        <translation>Could not send command 0x%1: %2</translation>
    </message>
    <message>
        <source>Lệnh 0x%1 bị từ chối: %2</source>
        <translation>Command 0x%1 rejected: %2</translation>
    </message>
    <message>
        <source>Chip không phản hồi lệnh 0x%1 sau %2 ms</source>
        <translation>The chip did not respond to command 0x%1 within %2 ms</translation>
    </message>
    <message>
        <source>Không đồng bộ được với bootloader ROM</source>
        <translation>Could not sync with the ROM bootloader</translation>
    </message>
    <message>
        <source>Không nhận ra chip (magic 0x%1)</source>
        <translation>Unknown chip (magic 0x%1)</translation>
    </message>
    <message>
        <source>Chưa biết vị trí MAC trên chip này</source>
        <translation>MAC location unknown for this chip</translation>
    </message>
    <message>
        <source>Phản hồi MD5 không hợp lệ</source>
        <translation>Invalid MD5 response</translation>
    </message>
    <message>
        <source>Chưa hỗ trợ đọc SPI flash trên chip này</source>
        <translation>Reading SPI flash is not supported on this chip yet</translation>
    </message>
    <message>
        <source>Lệnh SPI flash 0x%1 không hoàn tất</source>
        <translation>SPI flash command 0x%1 did not complete</translation>
    </message>
    <message>
        <source>Đọc flash tại %1: nhận %2/%3 byte</source>
        <translation>Flash read at %1: got %2/%3 bytes</translation>
    </message>
</context>
<context>
    <name>FileAccess</name>
    <message>
        <source>không phải file thường</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>FlashBackend</name>
    <message>
        <source>Chưa kết nối chip (dùng lệnh: connect &lt;port&gt; [baud] hoặc connect stlink)</source>
        <translation>Chip not connected (use: connect &lt;port&gt; [baud] or connect stlink)</translation>
    </message>
    <message>
        <source>Đã hủy bởi người dùng</source>
        <translation>Cancelled by user</translation>
    </message>
</context>
<context>
    <name>IntelHex</name>
    <message>
        <source>File .bin không chứa địa chỉ - cần chỉ định địa chỉ nạp (vd 0x08000000)</source>
        <translation>.bin files carry no address - a load address is required (e.g. 0x08000000)</translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>File %1 rỗng</source>
        <translation>File %1 is empty</translation>
    </message>
    <message>
        <source>Dòng %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>có dữ liệu sau record EOF</source>
        <translation>data after the EOF record</translation>
    </message>
    <message>
        <source>thiếu dấu &apos;:&apos; ở đầu dòng</source>
        <translation>missing &apos;:&apos; at the start of the line</translation>
    </message>
    <message>
        <source>ký tự không phải hex hoặc số ký tự lẻ</source>
        <translation>non-hex character or odd number of characters</translation>
    </message>
    <message>
        <source>record quá ngắn</source>
        <translation>record too short</translation>
    </message>
    <message>
        <source>độ dài khai báo %1 nhưng thực tế %2 byte</source>
        <translation>declared length %1 but actually %2 bytes</translation>
    </message>
    <message>
        <source>sai checksum (file: %1, đúng phải là: %2)</source>
        <translation>checksum error (file: %1, should be: %2)</translation>
    </message>
    <message>
        <source>record 02 phải có 2 byte dữ liệu</source>
        <translation>record 02 must have 2 data bytes</translation>
    </message>
    <message>
        <source>record 03 phải có 4 byte dữ liệu</source>
        <translation>record 03 must have 4 data bytes</translation>
    </message>
    <message>
        <source>record 04 phải có 2 byte dữ liệu</source>
        <translation>record 04 must have 2 data bytes</translation>
    </message>
    <message>
        <source>record 05 phải có 4 byte dữ liệu</source>
        <translation>record 05 must have 4 data bytes</translation>
    </message>
    <message>
        <source>loại record không hỗ trợ: %1</source>
        <translation>unsupported record type: %1</translation>
    </message>
    <message>
        <source>Thiếu record EOF (:00000001FF) - file có thể bị cắt cụt</source>
        <translation>Missing EOF record (:00000001FF) - the file may be truncated</translation>
    </message>
    <message>
        <source>File HEX không chứa record dữ liệu nào</source>
        <translation>The HEX file contains no data records</translation>
    </message>
    <message>
        <source>dòng dài hơn %1 ký tự - không thể là một record</source>
        <translation>line longer than %1 characters - cannot be a record</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Đang nạp dở. Thoát sẽ để flash ở trạng thái dở dang. Vẫn thoát?</source>
        <translation>Flashing is in progress. Quitting leaves the flash half-written. Quit anyway?</translation>
    </message>
    <message>
        <source>Sẵn sàng</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Kết nối</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>STM32: nạp qua ST-Link (SWD) hoặc UART bootloader.
ESP32 (cả S2/S3/C3/C6...): nạp qua cổng COM bằng bootloader ROM của chip, board tự reset vào bootloader.</source>
        <translation>STM32: flash via ST-Link (SWD) or the UART bootloader.
ESP32 (incl. S2/S3/C3/C6...): flash over the COM port through the chip&apos;s ROM bootloader; the board resets into the bootloader automatically.</translation>
    </message>
    <message>
        <source>ST-Link (SWD)</source>
        <translation>ST-Link (SWD)</translation>
    </message>
    <message>
        <source>UART (cổng COM)</source>
        <translation>UART (COM port)</translation>
    </message>
    <message>
        <source>ST-Link: nối SWDIO/SWCLK/GND, không cần BOOT0.
UART: nối TX/RX vào PA10/PA9, BOOT0 = 1 rồi reset chip.</source>
        <translation>ST-Link: wire SWDIO/SWCLK/GND, BOOT0 not needed.
UART: wire TX/RX to PA10/PA9, set BOOT0 = 1 and reset the chip.</translation>
    </message>
    <message>
        <source>Probe</source>
        <translation>Probe</translation>
    </message>
    <message>
        <source>Không tìm thấy ST-LINK</source>
        <translation>No ST-LINK found</translation>
    </message>
    <message>
        <source>↻</source>
        <translation>↻</translation>
    </message>
    <message>
        <source>Quét lại ST-LINK</source>
        <translation>Rescan ST-LINK</translation>
    </message>
    <message>
        <source>Tần số SWD (kHz). Dây dài / chập chờn thì giảm xuống.</source>
        <translation>SWD frequency (kHz). Lower it for long or flaky wires.</translation>
    </message>
    <message>
        <source>Chế độ</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Under reset (cần nối NRST)</source>
        <translation>Under reset (needs NRST wired)</translation>
    </message>
    <message>
        <source>Hot plug (không reset chip)</source>
        <translation>Hot plug (no chip reset)</translation>
    </message>
    <message>
        <source>Firmware tắt chân SWD hoặc chip đang ngủ sâu -&gt; dùng &apos;Under reset&apos; (nối NRST của ST-LINK).</source>
        <translation>Firmware disabled the SWD pins or the chip is in deep sleep -&gt; use &apos;Under reset&apos; (wire the ST-LINK NRST).</translation>
    </message>
    <message>
        <source>Cổng</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Không có cổng COM nào đang hoạt động</source>
        <translation>No active COM port</translation>
    </message>
    <message>
        <source>Quét lại cổng</source>
        <translation>Rescan ports</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>Tốc độ nạp</source>
        <translation>Flash baud</translation>
    </message>
    <message>
        <source>Baud khi ghi / đọc flash ESP32. Lỗi giữa chừng thì giảm xuống 115200.</source>
        <translation>Baud rate for writing / reading the ESP32 flash. Lower it to 115200 if it fails midway.</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Thủ công (BOOT0 + nút RESET)</source>
        <translation>Manual (BOOT0 + RESET button)</translation>
    </message>
    <message>
        <source>DTR→NRST, RTS→BOOT0</source>
        <translation>DTR→NRST, RTS→BOOT0</translation>
    </message>
    <message>
        <source>DTR/RTS qua transistor đảo</source>
        <translation>DTR/RTS via inverting transistors</translation>
    </message>
    <message>
        <source>Kết nối</source>
        <comment>nút kết nối</comment>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Firmware (.hex / .bin)</source>
        <translation>Firmware (.hex / .bin)</translation>
    </message>
    <message>
        <source>Chọn hoặc kéo-thả file .hex / .bin vào cửa sổ</source>
        <translation>Choose or drag-and-drop a .hex / .bin file onto the window</translation>
    </message>
    <message>
        <source>Chọn file...</source>
        <translation>Choose file...</translation>
    </message>
    <message>
        <source>Load lại</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Địa chỉ</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Địa chỉ nạp cho file .bin (file .hex đã chứa địa chỉ)</source>
        <translation>Load address for .bin files (.hex files already contain addresses)</translation>
    </message>
    <message>
        <source>(chưa load)</source>
        <translation>(not loaded)</translation>
    </message>
    <message>
        <source>Bắt đầu</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Kết thúc</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Kích thước</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Thao tác</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>Xóa:</source>
        <translation>Erase:</translation>
    </message>
    <message>
        <source>Xóa page cần thiết</source>
        <translation>Erase needed pages</translation>
    </message>
    <message>
        <source>Mass erase</source>
        <translation>Mass erase</translation>
    </message>
    <message>
        <source>Không xóa</source>
        <translation>No erase</translation>
    </message>
    <message>
        <source>Verify sau khi ghi</source>
        <translation>Verify after writing</translation>
    </message>
    <message>
        <source>Sau khi nạp: không chạy app</source>
        <translation>After flashing: do not run the app</translation>
    </message>
    <message>
        <source>Sau khi nạp: lệnh Go</source>
        <translation>After flashing: Go command</translation>
    </message>
    <message>
        <source>Sau khi nạp: reset chạy app</source>
        <translation>After flashing: reset and run the app</translation>
    </message>
    <message>
        <source>Reset chip để firmware chạy từ đầu như lúc cấp nguồn (khuyên dùng).
UART: cần DTR→NRST, RTS→BOOT0. ST-Link: reset qua SWD.</source>
        <translation>Reset the chip so the firmware starts from scratch, as after power-up (recommended).
UART: needs DTR→NRST, RTS→BOOT0. ST-Link: reset over SWD.</translation>
    </message>
    <message>
        <source>⚡ Nạp (Flash)</source>
        <translation>⚡ Flash</translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>Chạy app</source>
        <translation>Run app</translation>
    </message>
    <message>
        <source>Cho firmware đang có trong flash chạy, không nạp gì thêm.
ST-Link: reset chip qua SWD. UART: reset bằng DTR/RTS, hoặc lệnh Go nếu chọn reset Thủ công.</source>
        <translation>Start the firmware already in flash, without flashing anything.
ST-Link: reset the chip over SWD. UART: reset via DTR/RTS, or the Go command when reset is Manual.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Gỡ RDP...</source>
        <translation>Remove RDP...</translation>
    </message>
    <message>
        <source>Hủy</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Bộ nhớ</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>Ẩn/hiện khung Bộ nhớ</source>
        <translation>Show/hide the Memory panel</translation>
    </message>
    <message>
        <source>Nhật ký</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Ẩn/hiện khung Nhật ký</source>
        <translation>Show/hide the Log panel</translation>
    </message>
    <message>
        <source>Xóa log</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>Địa chỉ bắt đầu đọc, vd 0x08000000 (đầu flash), 0x20000000 (SRAM)</source>
        <translation>Start address to read, e.g. 0x08000000 (start of flash), 0x20000000 (SRAM)</translation>
    </message>
    <message>
        <source>Độ dài</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Số byte cần đọc, vd 256, 4K, 64K, 0x400 (tối đa 1M)</source>
        <translation>Number of bytes to read, e.g. 256, 4K, 64K, 0x400 (max 1M)</translation>
    </message>
    <message>
        <source>Toàn bộ flash</source>
        <translation>Whole flash</translation>
    </message>
    <message>
        <source>Điền địa chỉ và dung lượng flash của chip đang kết nối</source>
        <translation>Fill in the flash address and size of the connected chip</translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Lưu ra file...</source>
        <translation>Save to file...</translation>
    </message>
    <message>
        <source>Kết nối chip, nhập địa chỉ + độ dài rồi bấm Đọc để xem nội dung bộ nhớ</source>
        <translation>Connect a chip, enter an address + length, then press Read to view the memory contents</translation>
    </message>
    <message>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Xem layout file .hex/.bin, section/symbol của .elf/.o/.so/.a hoặc linker map .map (không cần kết nối chip)</source>
        <translation>View the layout of .hex/.bin files, the sections/symbols of .elf/.o/.so/.a files, or .map linker maps (no chip connection needed)</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Tx/Rx</source>
        <translation>Tx/Rx</translation>
    </message>
    <message>
        <source>Mở cửa sổ xem dữ liệu MCU gửi lên qua cổng COM và gửi dữ liệu xuống</source>
        <translation>Open a window that shows the data the MCU sends over a COM port and lets you send data back</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Giới thiệu...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Giới thiệu Qt...</source>
        <translation>About Qt...</translation>
    </message>
    <message>
        <source>Đang thực hiện...</source>
        <translation>Working...</translation>
    </message>
    <message>
        <source>OK: %1</source>
        <translation>OK: %1</translation>
    </message>
    <message>
        <source>✔ Xong</source>
        <translation>✔ Done</translation>
    </message>
    <message>
        <source>Đã hủy</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>LỖI (mã %1): %2</source>
        <translation>ERROR (code %1): %2</translation>
    </message>
    <message>
        <source>✘ Lỗi</source>
        <translation>✘ Error</translation>
    </message>
    <message>
        <source>Ngắt kết nối</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>%1 không phải file firmware (.hex / .bin) nên không nạp được. Xem nội dung file bằng menu View &gt; Binary file.</source>
        <translation>%1 is not a firmware file (.hex / .bin), so it cannot be flashed. View its contents with View &gt; Binary file.</translation>
    </message>
    <message>
        <source>(không phải file firmware .hex / .bin)</source>
        <translation>(not a .hex / .bin firmware file)</translation>
    </message>
    <message>
        <source>Không dùng được file %1 trong lệnh: %2</source>
        <translation>File %1 cannot be used in a command: %2</translation>
    </message>
    <message>
        <source>Địa chỉ nạp không hợp lệ: %1</source>
        <translation>Invalid load address: %1</translation>
    </message>
    <message>
        <source>Chọn firmware</source>
        <translation>Choose firmware</translation>
    </message>
    <message>
        <source>Firmware (*.hex *.ihx *.bin);;Tất cả (*)</source>
        <translation>Firmware (*.hex *.ihx *.bin);;All files (*)</translation>
    </message>
    <message>
        <source>Xóa TOÀN BỘ flash?</source>
        <translation>Erase the WHOLE flash?</translation>
    </message>
    <message>
        <source>ESP32: bootloader ROM tự xóa các sector cần thiết khi nạp.
Muốn xóa toàn bộ flash thì chọn &quot;Mass erase&quot; rồi bấm Xóa.</source>
        <translation>ESP32: the ROM bootloader erases the needed sectors while flashing.
To erase the whole flash choose &quot;Mass erase&quot; and click Erase.</translation>
    </message>
    <message>
        <source>Gỡ Readout Protection sẽ XÓA TOÀN BỘ flash. Tiếp tục?</source>
        <translation>Removing Readout Protection ERASES THE WHOLE flash. Continue?</translation>
    </message>
    <message>
        <source>Nhập địa chỉ cần đọc (vd 0x08000000), hoặc bấm &quot;Toàn bộ flash&quot;.</source>
        <translation>Enter the address to read (e.g. 0x08000000), or press &quot;Whole flash&quot;.</translation>
    </message>
    <message>
        <source>Địa chỉ hoặc độ dài không hợp lệ.
Ví dụ: địa chỉ 0x08000000, độ dài 4K (tối đa 1M).</source>
        <translation>Invalid address or length.
Example: address 0x08000000, length 4K (max 1M).</translation>
    </message>
    <message>
        <source>Flash %1K lớn hơn giới hạn một lần đọc; điền %2K đầu tiên</source>
        <translation>The %1K flash is larger than one read may take; filled in its first %2K</translation>
    </message>
    <message>
        <source>%1 byte từ %2 (đọc lúc %3)</source>
        <translation>%1 bytes from %2 (read at %3)</translation>
    </message>
    <message>
        <source>Lưu dữ liệu đã đọc</source>
        <translation>Save the data read</translation>
    </message>
    <message>
        <source>Binary (*.bin);;Intel HEX (*.hex)</source>
        <translation>Binary (*.bin);;Intel HEX (*.hex)</translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Đã lưu %1 byte vào %2</source>
        <translation>Saved %1 bytes to %2</translation>
    </message>
    <message>
        <source>Phát hiện cổng mới: %1</source>
        <translation>New port detected: %1</translation>
    </message>
    <message>
        <source>Cổng %1 đã bị rút</source>
        <translation>Port %1 was unplugged</translation>
    </message>
    <message>
        <source>Phát hiện %1</source>
        <translation>Detected %1</translation>
    </message>
    <message>
        <source>ST-LINK đã bị rút</source>
        <translation>ST-LINK was unplugged</translation>
    </message>
    <message>
        <source>Không có cổng COM nhưng có %1 -&gt; chọn &apos;ST-Link (SWD)&apos; ở mục Kết nối để nạp qua SWD</source>
        <translation>No COM port but %1 found -&gt; choose &apos;ST-Link (SWD)&apos; under Connection to flash over SWD</translation>
    </message>
    <message>
        <source>Firmware: %1</source>
        <translation>Firmware: %1</translation>
    </message>
    <message>
        <source>
Board: %1</source>
        <translation>
Board: %1</translation>
    </message>
    <message>
        <source>Không dùng được với ST-Link: mỗi thao tác xong, STM32_Programmer_CLI nhả SWD
và chip tự chạy firmware. Chọn &apos;reset chạy app&apos; để firmware chạy sạch từ đầu.</source>
        <translation>Not available with ST-Link: after every operation STM32_Programmer_CLI releases SWD
and the chip runs its firmware. Choose &apos;reset and run the app&apos; for a clean start.</translation>
    </message>
    <message>
        <source>Nạp xong để nguyên: chip vẫn ở bootloader, firmware chưa chạy.
Bấm &apos;Chạy app&apos; hoặc tự đưa BOOT0 = 0 rồi bấm RESET trên board.</source>
        <translation>Leave the chip as is after flashing: it stays in the bootloader, the firmware does not run.
Press &apos;Run app&apos;, or set BOOT0 = 0 yourself and press RESET on the board.</translation>
    </message>
    <message>
        <source>ESP32 không có lệnh Go - dùng &apos;reset chạy app&apos;</source>
        <translation>ESP32 has no Go command - use &apos;reset and run the app&apos;</translation>
    </message>
    <message>
        <source>Nhảy thẳng tới đầu flash (0x08000000) mà KHÔNG reset chip.
UART: dùng được khi không nối DTR/RTS, nhưng BOOT0 vẫn = 1 nên bấm RESET
là chip quay lại bootloader.</source>
        <translation>Jump straight to the start of flash (0x08000000) WITHOUT resetting the chip.
UART: usable when DTR/RTS are not wired, but BOOT0 stays 1, so pressing RESET
brings the chip back to the bootloader.</translation>
    </message>
    <message>
        <source>Nạp xong để chip nằm lại trong bootloader ROM, firmware chưa chạy.
Bấm &apos;Chạy app&apos; hoặc nút EN/RST trên board để chạy.</source>
        <translation>After flashing, leave the chip in its ROM bootloader, the firmware does not run.
Press &apos;Run app&apos; or the EN/RST button on the board to run it.</translation>
    </message>
    <message>
        <source>Firmware ESP32 (.bin)</source>
        <translation>ESP32 firmware (.bin)</translation>
    </message>
    <message>
        <source>Xóa sector cần thiết (ROM tự làm)</source>
        <translation>Erase needed sectors (done by ROM)</translation>
    </message>
    <message>
        <source>Tốc độ baud không hợp lệ: %1</source>
        <translation>Invalid baud rate: %1</translation>
    </message>
    <message>
        <source>Không dùng được cổng %1: %2</source>
        <translation>Port %1 cannot be used in a command: %2</translation>
    </message>
    <message>
        <source>Không tìm thấy cổng COM của board ESP32.
Cắm cáp USB rồi đợi vài giây, hoặc kiểm tra driver USB-UART (CP210x / CH340).</source>
        <translation>No COM port found for the ESP32 board.
Plug in the USB cable and wait a few seconds, or check the USB-UART driver (CP210x / CH340).</translation>
    </message>
    <message>
        <source>Tần số SWD không hợp lệ: %1</source>
        <translation>Invalid SWD frequency: %1</translation>
    </message>
    <message>
        <source>Số serial của probe không hợp lệ: %1</source>
        <translation>Invalid probe serial number: %1</translation>
    </message>
    <message>
        <source>Không tìm thấy cổng COM đang hoạt động.
Cắm USB-UART / ST-Link rồi đợi vài giây, hoặc kiểm tra driver trong Device Manager.</source>
        <translation>No active COM port found.
Plug in the USB-UART / ST-Link and wait a few seconds, or check the driver in Device Manager.</translation>
    </message>
    <message>
        <source>Đang chạy thao tác, đợi xong rồi đổi ngôn ngữ.</source>
        <translation>An operation is running, wait until it finishes before changing the language.</translation>
    </message>
    <message>
        <source>Giới thiệu</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Korvane %1&lt;/h3&gt;&lt;p&gt;Nạp firmware cho STM32 (ST-Link, UART bootloader) và ESP32 (bootloader ROM qua cổng COM).&lt;/p&gt;&lt;p&gt;Xây dựng trên Qt %2, dùng theo giấy phép GNU LGPL v3. Văn bản giấy phép của Qt và thư viện runtime MinGW nằm trong thư mục &lt;i&gt;licenses&lt;/i&gt; cạnh chương trình.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Korvane %1&lt;/h3&gt;&lt;p&gt;Firmware flasher for STM32 (ST-Link, UART bootloader) and ESP32 (ROM bootloader over a COM port).&lt;/p&gt;&lt;p&gt;Built with Qt %2, used under the GNU LGPL v3. The license texts of Qt and the MinGW runtime libraries are in the &lt;i&gt;licenses&lt;/i&gt; folder next to the program.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Mở thư mục giấy phép</source>
        <translation>Open license folder</translation>
    </message>
    <message>
        <source>Chọn file nhị phân</source>
        <translation>Choose a binary file</translation>
    </message>
    <message>
        <source>Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Tất cả (*)</source>
        <translation>Supported (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;All files (*)</translation>
    </message>
</context>
<context>
    <name>MemoryImage</name>
    <message>
        <source>(ảnh rỗng)</source>
        <translation>(empty image)</translation>
    </message>
    <message>
        <source>%1 segment, %2 byte, vùng %3..%4</source>
        <translation>%1 segment(s), %2 bytes, range %3..%4</translation>
    </message>
    <message>
        <source>Dữ liệu vượt quá không gian địa chỉ 32-bit tại %1</source>
        <translation>Data exceeds the 32-bit address space at %1</translation>
    </message>
    <message>
        <source>Dữ liệu chồng lấn tại %1 (đã có segment %2..%3)</source>
        <translation>Overlapping data at %1 (segment %2..%3 already exists)</translation>
    </message>
    <message>
        <source>Dữ liệu chồng lấn tại %1</source>
        <translation>Overlapping data at %1</translation>
    </message>
</context>
<context>
    <name>PlotWidget</name>
    <message>
        <source>Chưa có dữ liệu số.</source>
        <translation>No numeric data yet.</translation>
    </message>
    <message>
        <source>Mở cổng ở cửa sổ Tx/Rx; mỗi dòng MCU gửi lên như &quot;temp: 25.3, hum: 60&quot; hoặc &quot;25.3 60&quot; sẽ thành các điểm trên biểu đồ.</source>
        <translation>Open the port in the Tx/Rx window; every line the MCU sends, like &quot;temp: 25.3, hum: 60&quot; or &quot;25.3 60&quot;, becomes points on the graph.</translation>
    </message>
</context>
<context>
    <name>PortEnumerator</name>
    <message>
        <source>Cổng nối tiếp</source>
        <translation>Serial port</translation>
    </message>
</context>
<context>
    <name>QtSerialTransport</name>
    <message>
        <source>Không đặt được parity cho %1: %2</source>
        <translation>Cannot set parity on %1: %2</translation>
    </message>
    <message>
        <source>Cổng chưa mở</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>Timeout khi ghi ra cổng: %1</source>
        <translation>Timeout while writing to the port: %1</translation>
    </message>
    <message>
        <source>Mất kết nối cổng (thiết bị bị rút?)</source>
        <translation>Lost the port connection (device unplugged?)</translation>
    </message>
    <message>
        <source>Timeout: nhận %1/%2 byte sau %3 ms</source>
        <translation>Timeout: received %1/%2 bytes after %3 ms</translation>
    </message>
</context>
<context>
    <name>ResetSequence</name>
    <message>
        <source>Bước chờ không hợp lệ: &apos;%1&apos;</source>
        <translation>Invalid wait step: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Bước không hợp lệ: &apos;%1&apos; (dùng dtr=0|1, rts=0|1, w&lt;ms&gt;)</source>
        <translation>Invalid step: &apos;%1&apos; (use dtr=0|1, rts=0|1, w&lt;ms&gt;)</translation>
    </message>
</context>
<context>
    <name>SerialMonitorDialog</name>
    <message>
        <source>Tx/Rx - Serial monitor</source>
        <translation>Tx/Rx - Serial monitor</translation>
    </message>
    <message>
        <source>Cổng</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Không có cổng COM nào đang hoạt động</source>
        <translation>No active COM port</translation>
    </message>
    <message>
        <source>Quét lại cổng</source>
        <translation>Rescan ports</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>8 bit dữ liệu, parity (N = không, E = chẵn, O = lẻ), 1 stop bit</source>
        <translation>8 data bits, parity (N = none, E = even, O = odd), 1 stop bit</translation>
    </message>
    <message>
        <source>Mở cổng</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>Dữ liệu (thời gian tính từ lúc mở cửa sổ, giây)</source>
        <translation>Data (time since the window was opened, in seconds)</translation>
    </message>
    <message>
        <source>Hiện dạng Hex</source>
        <translation>Show as Hex</translation>
    </message>
    <message>
        <source>Tự cuộn xuống</source>
        <translation>Auto-scroll</translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Lưu ra file...</source>
        <translation>Save to file...</translation>
    </message>
    <message>
        <source>Biểu đồ</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>Vẽ biểu đồ đường từ các giá trị số trong từng dòng nhận được (theo thời gian)</source>
        <translation>Draw a line graph over time from the numbers in each received line</translation>
    </message>
    <message>
        <source>Chọn cổng COM của MCU rồi bấm &quot;Mở cổng&quot;. Mỗi dòng: thời gian | RX/TX | dữ liệu</source>
        <translation>Choose the MCU&apos;s COM port and press &quot;Open port&quot;. Each line: time | RX/TX | data</translation>
    </message>
    <message>
        <source>Dữ liệu gửi xuống MCU (Enter để gửi)</source>
        <translation>Data to send to the MCU (press Enter to send)</translation>
    </message>
    <message>
        <source>Ký tự thêm vào cuối mỗi lần gửi</source>
        <translation>Characters appended to every send</translation>
    </message>
    <message>
        <source>Không thêm</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Gửi</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Chưa có cổng COM. Cắm USB-UART (hoặc board có cổng COM ảo) rồi bấm ↻.</source>
        <translation>No COM port yet. Plug in a USB-UART (or a board with a virtual COM port) and press ↻.</translation>
    </message>
    <message>
        <source>Lưu ý: ST-LINK/V2 loại USB stick không có cổng COM.</source>
        <translation>Note: the USB-stick ST-LINK/V2 has no COM port.</translation>
    </message>
    <message>
        <source>Baud không hợp lệ: %1</source>
        <translation>Invalid baud rate: %1</translation>
    </message>
    <message>
        <source>Không mở được %1: %2 (cổng có thể đang được tool khác hoặc cửa sổ chính dùng)</source>
        <translation>Cannot open %1: %2 (the port may be in use by another tool or by the main window)</translation>
    </message>
    <message>
        <source>Đã mở %1 @ %2 baud, %3</source>
        <translation>Opened %1 @ %2 baud, %3</translation>
    </message>
    <message>
        <source>Đã đóng %1</source>
        <translation>Closed %1</translation>
    </message>
    <message>
        <source>Đã đóng %1: %2</source>
        <translation>Closed %1: %2</translation>
    </message>
    <message>
        <source>mất kết nối (thiết bị bị rút?)</source>
        <translation>connection lost (device unplugged?)</translation>
    </message>
    <message>
        <source>Gửi thất bại: %1</source>
        <translation>Send failed: %1</translation>
    </message>
    <message>
        <source>Lưu dữ liệu</source>
        <translation>Save data</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Đã lưu vào %1</source>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>Đóng cổng</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>RX: %1 byte   TX: %2 byte</source>
        <translation>RX: %1 bytes   TX: %2 bytes</translation>
    </message>
</context>
<context>
    <name>SerialPlotDialog</name>
    <message>
        <source>Đỏ</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Xanh lá</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Xanh dương</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Vàng</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Tím</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>Biểu đồ</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>Hiện</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>10 giây</source>
        <translation>10 seconds</translation>
    </message>
    <message>
        <source>30 giây</source>
        <translation>30 seconds</translation>
    </message>
    <message>
        <source>1 phút</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>5 phút</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>Toàn bộ</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Khoảng thời gian hiện trên trục X (tính tới hiện tại)</source>
        <translation>Time span shown on the X axis (up to now)</translation>
    </message>
    <message>
        <source>Tạm dừng</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Đứng hình biểu đồ để xem; dữ liệu vẫn được thu</source>
        <translation>Freeze the graph to inspect it; data keeps being collected</translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Lưu ảnh...</source>
        <translation>Save image...</translation>
    </message>
    <message>
        <source>Dữ liệu</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Màu</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Giá trị</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Bỏ tích để ẩn đường; chọn màu cho từng đường</source>
        <translation>Untick to hide a line; pick a color for each line</translation>
    </message>
    <message>
        <source>Tiếp tục</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Đang chờ dữ liệu số...</source>
        <translation>Waiting for numeric data...</translation>
    </message>
    <message>
        <source>%1 đường, %2 mẫu</source>
        <translation>%1 lines, %2 samples</translation>
    </message>
    <message>
        <source>Lưu ảnh biểu đồ</source>
        <translation>Save graph image</translation>
    </message>
    <message>
        <source>Ảnh PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Không ghi được %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>%1 đường (tối đa), %2 mẫu; các tên mới bị bỏ qua</source>
        <translation>%1 lines (maximum), %2 samples; new names are ignored</translation>
    </message>
</context>
<context>
    <name>StLinkSession</name>
    <message>
        <source>Không chạy được %1: %2</source>
        <translation>Cannot run %1: %2</translation>
    </message>
    <message>
        <source>Không tìm thấy %1. Cài STM32CubeProgrammer (miễn phí), hoặc chỉ đường dẫn bằng --programmer &lt;path&gt; / biến môi trường STM32_PROGRAMMER_CLI.</source>
        <translation>%1 not found. Install STM32CubeProgrammer (free), or give its path with --programmer &lt;path&gt; / the STM32_PROGRAMMER_CLI environment variable.</translation>
    </message>
    <message>
        <source>STM32_Programmer_CLI bị dừng đột ngột</source>
        <translation>STM32_Programmer_CLI stopped unexpectedly</translation>
    </message>
    <message>
        <source>STM32_Programmer_CLI thoát với mã %1</source>
        <translation>STM32_Programmer_CLI exited with code %1</translation>
    </message>
    <message>
        <source>Kết nối ST-LINK (SWD) qua %1</source>
        <translation>Connecting to ST-LINK (SWD) via %1</translation>
    </message>
    <message>
        <source> - kiểm tra ST-LINK đã cắm và không bị chương trình khác (CubeIDE, OpenOCD) chiếm</source>
        <translation> - check that the ST-LINK is plugged in and not held by another program (CubeIDE, OpenOCD)</translation>
    </message>
    <message>
        <source> - kiểm tra dây SWDIO/SWCLK/GND, nguồn cho chip; nếu firmware tắt SWD thì thử chế độ &apos;Under reset&apos; (cần nối NRST)</source>
        <translation> - check the SWDIO/SWCLK/GND wires and the chip power; if the firmware disabled SWD, try &apos;Under reset&apos; mode (needs NRST wired)</translation>
    </message>
    <message>
        <source>STM32_Programmer_CLI không trả về Device ID - chip không phản hồi qua SWD?</source>
        <translation>STM32_Programmer_CLI returned no Device ID - is the chip not answering over SWD?</translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>, điện áp </source>
        <translation>, voltage </translation>
    </message>
    <message>
        <source>tần số mặc định</source>
        <translation>default frequency</translation>
    </message>
    <message>
        <source>Flash: %1 KB tại %2</source>
        <translation>Flash: %1 KB at %2</translation>
    </message>
    <message>
        <source>
PID chưa có trong ChipDb -&gt; erase auto do STM32_Programmer_CLI tự chọn sector khi ghi</source>
        <translation>
PID not in ChipDb -&gt; erase auto lets STM32_Programmer_CLI pick the sectors while writing</translation>
    </message>
    <message>
        <source>, sector không đều (%1 sector)</source>
        <translation>, non-uniform sectors (%1 sectors)</translation>
    </message>
    <message>
        <source>Mass erase toàn bộ flash qua SWD...</source>
        <translation>Mass erasing the whole flash over SWD...</translation>
    </message>
    <message>
        <source>Mass erase thất bại: %1</source>
        <translation>Mass erase failed: %1</translation>
    </message>
    <message>
        <source>Erase auto cần firmware đã load</source>
        <translation>Erase auto needs a loaded firmware</translation>
    </message>
    <message>
        <source>Chip chưa có trong ChipDb - để STM32_Programmer_CLI tự xóa sector khi ghi</source>
        <translation>Chip not in ChipDb - letting STM32_Programmer_CLI erase sectors while writing</translation>
    </message>
    <message>
        <source>%1 byte nằm ngoài vùng flash đã biết - không xóa phần đó</source>
        <translation>%1 bytes lie outside the known flash area - that part is not erased</translation>
    </message>
    <message>
        <source>Không có page nào cần xóa</source>
        <translation>No pages need erasing</translation>
    </message>
    <message>
        <source>Xóa %1 page/sector: %2</source>
        <translation>Erasing %1 pages/sectors: %2</translation>
    </message>
    <message>
        <source>Xóa xong sau %1 ms</source>
        <translation>Erase finished after %1 ms</translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>Xóa sector thất bại: %1</source>
        <translation>Sector erase failed: %1</translation>
    </message>
    <message>
        <source>Chip chưa có trong ChipDb - chỉ dùng được &apos;erase mass&apos;</source>
        <translation>Chip not in ChipDb - only &apos;erase mass&apos; is available</translation>
    </message>
    <message>
        <source>Vùng %1 không nằm trong flash</source>
        <translation>Range %1 is not in flash</translation>
    </message>
    <message>
        <source>Xóa %1 page/sector</source>
        <translation>Erasing %1 pages/sectors</translation>
    </message>
    <message>
        <source>Không tạo được thư mục tạm: %1</source>
        <translation>Cannot create a temporary folder: %1</translation>
    </message>
    <message>
        <source>Không ghi được file tạm %1</source>
        <translation>Cannot write temporary file %1</translation>
    </message>
    <message>
        <source>Ghi thất bại: %1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>Firmware rỗng - không có gì để verify</source>
        <translation>The firmware is empty - nothing to verify</translation>
    </message>
    <message>
        <source>Verify %1 byte (đọc lại qua SWD)...</source>
        <translation>Verifying %1 bytes (reading back over SWD)...</translation>
    </message>
    <message>
        <source>Đọc lại flash thất bại: %1</source>
        <translation>Reading back the flash failed: %1</translation>
    </message>
    <message>
        <source>Không đọc được dữ liệu tại %1</source>
        <translation>Cannot read the data at %1</translation>
    </message>
    <message>
        <source>Đọc lại tại %1 chỉ được %2/%3 byte</source>
        <translation>Read back at %1 returned only %2/%3 bytes</translation>
    </message>
    <message>
        <source>VERIFY SAI tại %1: flash = 0x%2, file = 0x%3</source>
        <translation>VERIFY MISMATCH at %1: flash = 0x%2, file = 0x%3</translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Không đọc được file tạm %1</source>
        <translation>Cannot read temporary file %1</translation>
    </message>
    <message>
        <source>Chỉ đọc được %1/%2 byte</source>
        <translation>Read only %1/%2 bytes</translation>
    </message>
    <message>
        <source>Lệnh Go thất bại: %1</source>
        <translation>Go command failed: %1</translation>
    </message>
    <message>
        <source>Reset cứng (NRST) để chạy app</source>
        <translation>Hardware reset (NRST) to run the app</translation>
    </message>
    <message>
        <source>Reset (software) để chạy app</source>
        <translation>Reset (software) to run the app</translation>
    </message>
    <message>
        <source>Reset thất bại: %1</source>
        <translation>Reset failed: %1</translation>
    </message>
    <message>
        <source>Readout Unprotect: TOÀN BỘ flash sẽ bị xóa</source>
        <translation>Readout Unprotect: the WHOLE flash will be erased</translation>
    </message>
    <message>
        <source>Gỡ RDP thất bại: %1</source>
        <translation>Removing RDP failed: %1</translation>
    </message>
    <message>
        <source>Đã gỡ RDP</source>
        <translation>RDP removed</translation>
    </message>
    <message>
        <source>Gỡ write protection qua ST-LINK khác nhau theo dòng chip - hãy dùng STM32CubeProgrammer (tab Option bytes)</source>
        <translation>Removing write protection over ST-LINK differs per chip family - use STM32CubeProgrammer (Option bytes tab)</translation>
    </message>
</context>
<context>
    <name>Stm32Bootloader</name>
    <message>
        <source>Không nhận được ACK%1: %2</source>
        <translation>No ACK received%1: %2</translation>
    </message>
    <message>
        <source>Bootloader trả NACK%1</source>
        <translation>Bootloader answered NACK%1</translation>
    </message>
    <message>
        <source>Byte lạ 0x%1 thay vì ACK%2</source>
        <translation>Unexpected byte 0x%1 instead of ACK%2</translation>
    </message>
    <message>
        <source>Không đồng bộ được với bootloader (không phản hồi 0x7F). Kiểm tra BOOT0=1, đã reset chip, TX/RX không bị đảo, đúng cổng.</source>
        <translation>Cannot synchronize with the bootloader (no reply to 0x7F). Check BOOT0=1, that the chip was reset, TX/RX are not swapped, and the port is correct.</translation>
    </message>
    <message>
        <source>Get: không nhận được số byte</source>
        <translation>Get: byte count not received</translation>
    </message>
    <message>
        <source>Get: thiếu dữ liệu</source>
        <translation>Get: missing data</translation>
    </message>
    <message>
        <source>Get ID: không nhận được số byte</source>
        <translation>Get ID: byte count not received</translation>
    </message>
    <message>
        <source>Get ID: dữ liệu không hợp lệ</source>
        <translation>Get ID: invalid data</translation>
    </message>
    <message>
        <source>Read Memory: độ dài phải 1..256</source>
        <translation>Read Memory: length must be 1..256</translation>
    </message>
    <message>
        <source>Read Memory bị từ chối - chip có thể đang bật Readout Protection (RDP)</source>
        <translation>Read Memory rejected - the chip may have Readout Protection (RDP) enabled</translation>
    </message>
    <message>
        <source>Read Memory: địa chỉ %1 bị từ chối</source>
        <translation>Read Memory: address %1 rejected</translation>
    </message>
    <message>
        <source>Read Memory: nhận %1/%2 byte tại %3</source>
        <translation>Read Memory: received %1/%2 bytes at %3</translation>
    </message>
    <message>
        <source>Write Memory: dữ liệu phải 4..256 byte và chia hết cho 4</source>
        <translation>Write Memory: data must be 4..256 bytes and a multiple of 4</translation>
    </message>
    <message>
        <source>Write Memory bị từ chối - chip có thể đang bật RDP</source>
        <translation>Write Memory rejected - the chip may have RDP enabled</translation>
    </message>
    <message>
        <source>Write Memory: địa chỉ %1 bị từ chối</source>
        <translation>Write Memory: address %1 rejected</translation>
    </message>
    <message>
        <source>Ghi thất bại tại %1: %2</source>
        <translation>Write failed at %1: %2</translation>
    </message>
    <message>
        <source>Extended Erase (0x44): tối đa %1 page mỗi lệnh</source>
        <translation>Extended Erase (0x44): at most %1 pages per command</translation>
    </message>
    <message>
        <source>Extended Erase (0x44) chỉ hỗ trợ page 0..65535; page %1 vượt giới hạn</source>
        <translation>Extended Erase (0x44) only supports pages 0..65535; page %1 is out of range</translation>
    </message>
    <message>
        <source>Erase (0x43): tối đa 255 page mỗi lệnh</source>
        <translation>Erase (0x43): at most 255 pages per command</translation>
    </message>
    <message>
        <source>Erase (0x43) chỉ hỗ trợ page 0..255; page %1 vượt giới hạn</source>
        <translation>Erase (0x43) only supports pages 0..255; page %1 is out of range</translation>
    </message>
</context>
<context>
    <name>UartSession</name>
    <message>
        <source>Chưa kết nối</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Mở %1 @ %2 baud, 8E1</source>
        <translation>Opening %1 @ %2 baud, 8E1</translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>Reset vào bootloader: %1</source>
        <translation>Reset into bootloader: %1</translation>
    </message>
    <message>
        <source>Không điều khiển được DTR/RTS trên cổng này</source>
        <translation>Cannot control DTR/RTS on this port</translation>
    </message>
    <message>
        <source>Lần %1/%2: chưa đồng bộ được</source>
        <translation>Attempt %1/%2: not synchronized yet</translation>
    </message>
    <message>
        <source>Lệnh Get thất bại: %1</source>
        <translation>Get command failed: %1</translation>
    </message>
    <message>
        <source>Lệnh Get ID thất bại: %1</source>
        <translation>Get ID command failed: %1</translation>
    </message>
    <message>
        <source>Không đọc được thanh ghi flash size (%1) - dùng %2 KB</source>
        <translation>Cannot read the flash size register (%1) - using %2 KB</translation>
    </message>
    <message>
        <source>Thanh ghi flash size trả %1 KB - dùng giá trị mặc định %2 KB</source>
        <translation>Flash size register returned %1 KB - using the default %2 KB</translation>
    </message>
    <message>
        <source>Chip: %1 (PID 0x%2)
Bootloader: v%3.%4, lệnh hỗ trợ: %5
Erase: %6
Flash: %7 KB tại %8</source>
        <translation>Chip: %1 (PID 0x%2)
Bootloader: v%3.%4, supported commands: %5
Erase: %6
Flash: %7 KB at %8</translation>
    </message>
    <message>
        <source>
Cảnh báo: PID chưa có trong ChipDb -&gt; chỉ hỗ trợ mass erase</source>
        <translation>
Warning: PID not in ChipDb -&gt; only mass erase is supported</translation>
    </message>
    <message>
        <source>, sector không đều (%1 sector)</source>
        <translation>, non-uniform sectors (%1 sectors)</translation>
    </message>
    <message>
        <source>Vùng đọc vượt quá địa chỉ 0xFFFFFFFF: %1 + %2 byte</source>
        <translation>The read range goes past address 0xFFFFFFFF: %1 + %2 bytes</translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Ghi %1 byte (%2 khối)...</source>
        <translation>Writing %1 bytes (%2 blocks)...</translation>
    </message>
    <message>
        <source> - flash đang ở trạng thái DỞ DANG</source>
        <translation> - the flash is now HALF-WRITTEN</translation>
    </message>
    <message>
        <source>Ghi %1 lỗi (lần %2): %3</source>
        <translation>Write at %1 failed (attempt %2): %3</translation>
    </message>
    <message>
        <source>Ghi thất bại tại %1: %2</source>
        <translation>Write failed at %1: %2</translation>
    </message>
    <message>
        <source>Ảnh firmware rỗng - không có gì để verify</source>
        <translation>The firmware image is empty - nothing to verify</translation>
    </message>
    <message>
        <source>Verify %1 byte bằng Read Memory...</source>
        <translation>Verifying %1 bytes with Read Memory...</translation>
    </message>
    <message>
        <source>Đọc lại tại %1 thất bại: %2</source>
        <translation>Read back at %1 failed: %2</translation>
    </message>
    <message>
        <source>VERIFY SAI tại %1: flash = 0x%2, file = 0x%3</source>
        <translation>VERIFY MISMATCH at %1: flash = 0x%2, file = 0x%3</translation>
    </message>
    <message>
        <source>%1 byte nằm ngoài vùng flash đã biết - không xóa phần đó</source>
        <translation>%1 bytes lie outside the known flash area - that part is not erased</translation>
    </message>
    <message>
        <source>Không có page nào cần xóa</source>
        <translation>No pages need erasing</translation>
    </message>
    <message>
        <source>Xóa %1 page/sector: %2</source>
        <translation>Erasing %1 pages/sectors: %2</translation>
    </message>
    <message>
        <source>Xóa xong sau %1 ms</source>
        <translation>Erase finished after %1 ms</translation>
    </message>
    <message>
        <source>Không biết layout page của chip -&gt; chuyển sang mass erase</source>
        <translation>Unknown page layout for this chip -&gt; switching to mass erase</translation>
    </message>
    <message>
        <source>Mass erase toàn bộ flash (có thể mất tới vài chục giây)...</source>
        <translation>Mass erasing the whole flash (may take up to a few tens of seconds)...</translation>
    </message>
    <message>
        <source>Mass erase thất bại: %1</source>
        <translation>Mass erase failed: %1</translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>Xóa page/sector %1..%2 thất bại: %3</source>
        <translation>Erasing pages/sectors %1..%2 failed: %3</translation>
    </message>
    <message>
        <source>Chip chưa có trong ChipDb - chỉ dùng được &apos;erase mass&apos;</source>
        <translation>Chip not in ChipDb - only &apos;erase mass&apos; is available</translation>
    </message>
    <message>
        <source>Vùng %1 không nằm trong flash</source>
        <translation>Range %1 is not in flash</translation>
    </message>
    <message>
        <source>Xóa %1 page/sector</source>
        <translation>Erasing %1 pages/sectors</translation>
    </message>
    <message>
        <source>Lệnh Go thất bại: %1</source>
        <translation>Go command failed: %1</translation>
    </message>
    <message>
        <source>Cổng chưa mở</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>Chưa cấu hình chuỗi reset exit (dùng preset &apos;direct&apos;/&apos;inverted&apos;, hoặc lệnh &apos;go&apos;)</source>
        <translation>No exit reset sequence configured (use the &apos;direct&apos;/&apos;inverted&apos; preset, or the &apos;go&apos; command)</translation>
    </message>
    <message>
        <source>Reset chạy app: %1</source>
        <translation>Reset to run the app: %1</translation>
    </message>
    <message>
        <source>Readout Unprotect: TOÀN BỘ flash sẽ bị xóa</source>
        <translation>Readout Unprotect: the WHOLE flash will be erased</translation>
    </message>
    <message>
        <source>Đã gỡ RDP, chip đang reset...</source>
        <translation>RDP removed, the chip is resetting...</translation>
    </message>
    <message>
        <source>Đã gỡ write protection, chip đang reset...</source>
        <translation>Write protection removed, the chip is resetting...</translation>
    </message>
    <message>
        <source>Không đồng bộ lại được sau khi chip reset: %1</source>
        <translation>Cannot resynchronize after the chip reset: %1</translation>
    </message>
</context>
</TS>
