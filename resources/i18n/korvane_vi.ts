<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi" sourcelanguage="vi">
<context>
    <name>BinaryReport</name>
    <message>
        <source>
BẢNG VECTOR (Cortex-M) @ %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>không nằm trong SRAM?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>không dùng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>thiếu bit Thumb!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  (bảng vector có vẻ dừng ở đây: từ %1 trở đi là code / dữ liệu)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Cảnh báo: đầu file có vẻ không phải bảng vector (SP ngoài SRAM hoặc Reset_Handler thiếu bit Thumb)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary thô (.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Định dạng   : %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record      : %1 dòng, %2 record dữ liệu, %3 record 04 (ext linear), %4 record 02 (ext segment)%5
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, có record 05</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ nạp : %1 (file .bin không chứa địa chỉ, lấy từ ô &quot;Địa chỉ&quot; trong khung Firmware)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu     : %1 byte (0x%2) trong %3 segment
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng nhớ    : %1 .. %2 (trải dài %3 byte)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
SEGMENT
  #   Bắt đầu      Kết thúc     Kích thước
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      (khoảng trống %1 byte)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... (chỉ hiện %1 byte đầu)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Layout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hex dump</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File        : %1
Loại        : %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip        : %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kích thước  : %1 byte
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ nạp : %1 (gợi ý)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash       : %1, %2, %3
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
SEGMENT (nạp vào RAM / map từ flash)
  #   Địa chỉ nạp  Offset file  Kích thước
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
ỨNG DỤNG (esp_app_desc_t)
  Project : %1
  Version : %2
  Build   : %3 %4
  ESP-IDF : %5
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
BẢNG PHÂN VÙNG
  Tên              Loại            Offset      Kích thước
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 phân vùng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File quá lớn (%1 MB), giới hạn %2 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File .map này không phải linker map của GNU ld hoặc armlink (Keil)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (đuôi .bin nhưng nội dung là ELF)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đuôi .%1 nhưng nội dung không phải ELF (có thể là linker script hoặc file hỏng)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không nhận ra loại file .%1. Hỗ trợ: .hex .bin (firmware), .elf .axf .o .so (ELF), .a (thư viện tĩnh), .map (linker map)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Section trong từng segment:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  (không có section)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DYNAMIC SYMBOL TABLE (không có .symtab, file đã strip):
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  (không có symbol)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Định dạng   : %1 (%2-bit, %3 endian)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loại        : %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kiến trúc   : %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
KÍCH THƯỚC (như lệnh size)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  -&gt; flash dùng ≈ text + data = %1 byte, RAM dùng ≈ data + bss = %2 byte
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tổng quan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng nhớ (segment)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive (thư viện tĩnh)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kích thước</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  #  %1 %2  Định dạng
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>không phải ELF (COFF / dữ liệu khác?)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File        : %1
Định dạng   : %2
Member      : %3

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DANH SÁCH MEMBER
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
(ẩn %1 section debug, rỗng hoặc chỉ giữ chỗ)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(file .o của project)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(linker cấp: byte đệm, heap, stack)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>THEO THƯ VIỆN
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
THEO FILE OBJECT
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ      Kích thước  Đầu ra               Section                                  File
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GNU ld không ghi kích thước symbol: cột Kích thước là ước lượng, tính tới symbol kế tiếp trong cùng input section.
Symbol static không có trong map; xem chúng ở trang Input section.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ      Kích thước  Section              Symbol                                   File
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tên</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
VÙNG NHỚ
  %1 Bắt đầu      Dung lượng    Đã dùng       Tỉ lệ
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
File map không ghi giới hạn vùng nhớ, nên không tính được tỉ lệ đã dùng.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
INPUT SECTION LỚN NHẤT
  Kích thước  Địa chỉ      Section                                  File
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linker đã loại %1 section không dùng, tổng %2 byte.

Kích thước  Section                                  File
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Theo file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã loại bỏ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đủ bộ nhớ để lập báo cáo của file này</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... (còn %1 section không liệt kê)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... (còn %1 dòng không hiển thị)
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BinaryViewDialog</name>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; &amp;nbsp;—&amp;nbsp; %2&lt;br&gt;%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Lỗi: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mở file khác...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu báo cáo...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đóng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary file - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn file nhị phân</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Firmware (*.hex *.ihx *.bin);;ELF (*.elf *.axf *.out *.o *.so *.so.*);;Thư viện tĩnh (*.a *.lib);;Linker map (*.map);;Tất cả (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu báo cáo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChipDb</name>
    <message>
        <source>STM32 (PID chưa có trong bảng)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandEngine</name>
    <message>
        <source>Thiếu dấu &quot; đóng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh không tồn tại: &apos;%1&apos;. Gõ &apos;help&apos; để xem danh sách.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thiếu giá trị cho --%1. Cú pháp: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cú pháp: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Các lệnh (nhiều lệnh trên một dòng: cách nhau bởi &apos;;&apos;, path có dấu cách: &quot;...&quot;):
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+C trong console để hủy thao tác đang chạy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không có lệnh &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script lồng nhau quá sâu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được script %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script dừng ở dòng %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã hủy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tìm thấy cổng serial nào</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tìm thấy ST-LINK nào</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ST-LINK đang cắm:
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File .hex đã chứa địa chỉ - bỏ qua địa chỉ %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File .bin không có địa chỉ - dùng mặc định %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa có firmware - truyền đường dẫn file hoặc dùng &apos;load &lt;file&gt;&apos; trước</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã load %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File %1 rỗng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 -&gt; %2 (%3 byte)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intel HEX: %1 dòng, %2 record dữ liệu, %3 record 04 (ext linear), %4 record 02 (ext segment)%5
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, có record 05</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
  Cảnh báo: SP không nằm trong SRAM - đầu file có thể không phải vector table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
  Cảnh báo: Reset_Handler không có bit Thumb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã đóng cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc từ %1 trả về %2 byte thay vì %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;erase auto&apos; cần firmware đã load (hoặc dùng &apos;erase mass&apos;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--erase phải là auto|mass|none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa kết nối chip (connect &lt;port&gt; [baud])</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NẠP THÀNH CÔNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã lưu %1 byte vào %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã đọc %1 byte từ %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tần số SWD không hợp lệ: %1 (kHz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--mode phải là normal|ur|hotplug</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Với stlink, --reset phải là sw|hw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>có dấu &quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>có ký tự điều khiển</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bắt đầu bằng %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đủ bộ nhớ - lệnh đã dừng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Script %1: dòng %2 dài hơn %3 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đọc được script %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ElfReader</name>
    <message>
        <source>Thin archive (chỉ chứa đường dẫn) chưa được hỗ trợ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không phải archive (thiếu &quot;!&lt;arch&gt;&quot;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Header member hỏng tại offset %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kích thước member không hợp lệ tại offset %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không phải file ELF (sai magic 7F 45 4C 46)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ELF class không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ELF header bị cắt cụt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bảng section nằm ngoài file (file hỏng hoặc bị cắt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bảng program header nằm ngoài file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>không rõ (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>REL (object file / thành phần thư viện tĩnh)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EXEC (file thực thi)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DYN (thư viện động / PIE)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Esp32Session</name>
    <message>
        <source>Không mở được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kết nối ESP32 trên %1 (bootloader ROM)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đọc được MAC: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đặt lại được baud %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lần thử %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nhận diện chip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip trên board là %1, không phải %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gắn SPI flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đọc được JEDEC ID của flash: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không nhận ra dung lượng flash (JEDEC 0x%1), giả định 4 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cấu hình SPI flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đổi baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cổng không chạy được baud %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mất liên lạc sau khi đổi sang %1 baud - thử baud nạp thấp hơn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không kết nối được bootloader ROM của ESP32 - kiểm tra đúng cổng và driver USB-UART (CP210x / CH340); board không có mạch auto-reset: giữ nút BOOT khi bấm Kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đưa ESP32 vào bootloader...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng %1..%2 vượt quá dung lượng flash (%3 KB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip: %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAC: %1
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash: %1 KB (JEDEC %2 %3)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nạp qua bootloader ROM, %1 baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader ROM tự xóa các sector cần thiết khi ghi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP32: bootloader ROM luôn xóa sector trước khi ghi, không bỏ qua bước xóa được</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa toàn bộ flash ESP32 (%1 KB, có thể mất tới vài phút)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mass erase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa flash thất bại</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã xóa toàn bộ flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng xóa nằm ngoài flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa vùng %1..%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa vùng thất bại</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi %1 byte (%2 vùng)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 đoạn chung sector 4 KB từ %2: ghi gộp thành một vùng, khoảng trống điền 0xFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1: %2 byte (nén còn %3 byte)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bắt đầu ghi %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi khối %1/%2 tại %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc MD5 tại %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD5 sai tại %1 sau khi ghi (flash %2, file %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi xong, MD5 từng vùng khớp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify %1 byte (so MD5 với flash)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VERIFY SAI: vùng %1 (%2 byte) khác với file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader ROM của %1 không hỗ trợ đọc flash (chỉ ESP32 đời đầu có READ_FLASH_SLOW)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP32 không có lệnh Go - dùng &quot;reset chạy app&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset ESP32 để chạy app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP32 không có Readout Protection kiểu STM32 (bảo mật dùng Flash Encryption / eFuse)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EspImage</name>
    <message>
        <source>Không phải ESP image (byte đầu phải là 0xE9)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Số segment không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File bị cắt cụt ở segment %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Segment %1 dài %2 byte vượt quá kích thước file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ứng dụng (app)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bảng phân vùng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OTA data (boot_app0)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ảnh gộp (toàn bộ flash)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không rõ</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EspImageTable</name>
    <message>
        <source>Thêm file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn một hoặc nhiều file .bin. Chọn file app thì bootloader + partitions cùng thư mục được thêm tự động.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa dòng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa hết</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loại</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kích thước</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thông tin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tích = nạp file này. Double-click cột Địa chỉ để sửa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2, IDF %3, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 phân vùng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: không nhận ra loại file ESP32 - double-click cột Địa chỉ để nhập địa chỉ nạp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tự thêm file cùng thư mục: %1 (bỏ tích nếu không muốn nạp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: chưa có địa chỉ nạp hợp lệ (double-click cột Địa chỉ để nhập)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: đường dẫn có dấu &quot;, ký tự điều khiển hoặc bắt đầu bằng # nên không đưa vào lệnh nạp được - đổi tên file hoặc thư mục</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa có file nào được tích để nạp. Bấm &quot;Thêm file...&quot; để chọn file .bin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn file .bin cho ESP32</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP32 binary (*.bin);;Tất cả (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EspRomLoader</name>
    <message>
        <source>gói lệnh không hợp lệ (0x05)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>chip không thực hiện được lệnh (0x06)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sai checksum dữ liệu (0x07)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lỗi ghi flash (0x08)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lỗi đọc flash (0x09)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>độ dài đọc không hợp lệ (0x0A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lỗi giải nén dữ liệu (0x0B)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mã lỗi 0x%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP (không rõ dòng chip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không gửi được lệnh 0x%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh 0x%1 bị từ chối: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip không phản hồi lệnh 0x%1 sau %2 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đồng bộ được với bootloader ROM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không nhận ra chip (magic 0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa biết vị trí MAC trên chip này</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phản hồi MD5 không hợp lệ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa hỗ trợ đọc SPI flash trên chip này</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh SPI flash 0x%1 không hoàn tất</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc flash tại %1: nhận %2/%3 byte</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileAccess</name>
    <message>
        <source>không phải file thường</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FlashBackend</name>
    <message>
        <source>Chưa kết nối chip (dùng lệnh: connect &lt;port&gt; [baud] hoặc connect stlink)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã hủy bởi người dùng</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IntelHex</name>
    <message>
        <source>File .bin không chứa địa chỉ - cần chỉ định địa chỉ nạp (vd 0x08000000)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File %1 rỗng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dòng %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>có dữ liệu sau record EOF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>thiếu dấu &apos;:&apos; ở đầu dòng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ký tự không phải hex hoặc số ký tự lẻ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record quá ngắn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>độ dài khai báo %1 nhưng thực tế %2 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sai checksum (file: %1, đúng phải là: %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record 02 phải có 2 byte dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record 03 phải có 4 byte dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record 04 phải có 2 byte dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record 05 phải có 4 byte dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>loại record không hỗ trợ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thiếu record EOF (:00000001FF) - file có thể bị cắt cụt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File HEX không chứa record dữ liệu nào</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dòng dài hơn %1 ký tự - không thể là một record</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Đang nạp dở. Thoát sẽ để flash ở trạng thái dở dang. Vẫn thoát?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sẵn sàng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STM32: nạp qua ST-Link (SWD) hoặc UART bootloader.
ESP32 (cả S2/S3/C3/C6...): nạp qua cổng COM bằng bootloader ROM của chip, board tự reset vào bootloader.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ST-Link (SWD)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UART (cổng COM)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ST-Link: nối SWDIO/SWCLK/GND, không cần BOOT0.
UART: nối TX/RX vào PA10/PA9, BOOT0 = 1 rồi reset chip.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Probe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tìm thấy ST-LINK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>↻</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quét lại ST-LINK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tần số SWD (kHz). Dây dài / chập chờn thì giảm xuống.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chế độ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Under reset (cần nối NRST)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hot plug (không reset chip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware tắt chân SWD hoặc chip đang ngủ sâu -&gt; dùng &apos;Under reset&apos; (nối NRST của ST-LINK).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không có cổng COM nào đang hoạt động</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quét lại cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tốc độ nạp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud khi ghi / đọc flash ESP32. Lỗi giữa chừng thì giảm xuống 115200.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thủ công (BOOT0 + nút RESET)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DTR→NRST, RTS→BOOT0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DTR/RTS qua transistor đảo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kết nối</source>
        <comment>nút kết nối</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware (.hex / .bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn hoặc kéo-thả file .hex / .bin vào cửa sổ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load lại</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ nạp cho file .bin (file .hex đã chứa địa chỉ)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(chưa load)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bắt đầu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kết thúc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kích thước</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thao tác</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa page cần thiết</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mass erase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify sau khi ghi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sau khi nạp: không chạy app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sau khi nạp: lệnh Go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sau khi nạp: reset chạy app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset chip để firmware chạy từ đầu như lúc cấp nguồn (khuyên dùng).
UART: cần DTR→NRST, RTS→BOOT0. ST-Link: reset qua SWD.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>⚡ Nạp (Flash)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chạy app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cho firmware đang có trong flash chạy, không nạp gì thêm.
ST-Link: reset chip qua SWD. UART: reset bằng DTR/RTS, hoặc lệnh Go nếu chọn reset Thủ công.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gỡ RDP...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hủy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bộ nhớ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ẩn/hiện khung Bộ nhớ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nhật ký</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ẩn/hiện khung Nhật ký</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ bắt đầu đọc, vd 0x08000000 (đầu flash), 0x20000000 (SRAM)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Độ dài</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Số byte cần đọc, vd 256, 4K, 64K, 0x400 (tối đa 1M)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toàn bộ flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Điền địa chỉ và dung lượng flash của chip đang kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu ra file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kết nối chip, nhập địa chỉ + độ dài rồi bấm Đọc để xem nội dung bộ nhớ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xem layout file .hex/.bin, section/symbol của .elf/.o/.so/.a hoặc linker map .map (không cần kết nối chip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tx/Rx</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mở cửa sổ xem dữ liệu MCU gửi lên qua cổng COM và gửi dữ liệu xuống</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Giới thiệu...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Giới thiệu Qt...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đang thực hiện...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✔ Xong</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã hủy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LỖI (mã %1): %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✘ Lỗi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ngắt kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 không phải file firmware (.hex / .bin) nên không nạp được. Xem nội dung file bằng menu View &gt; Binary file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(không phải file firmware .hex / .bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không dùng được file %1 trong lệnh: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ nạp không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn firmware</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware (*.hex *.ihx *.bin);;Tất cả (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa TOÀN BỘ flash?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP32: bootloader ROM tự xóa các sector cần thiết khi nạp.
Muốn xóa toàn bộ flash thì chọn &quot;Mass erase&quot; rồi bấm Xóa.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gỡ Readout Protection sẽ XÓA TOÀN BỘ flash. Tiếp tục?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nhập địa chỉ cần đọc (vd 0x08000000), hoặc bấm &quot;Toàn bộ flash&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Địa chỉ hoặc độ dài không hợp lệ.
Ví dụ: địa chỉ 0x08000000, độ dài 4K (tối đa 1M).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash %1K lớn hơn giới hạn một lần đọc; điền %2K đầu tiên</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 byte từ %2 (đọc lúc %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu dữ liệu đã đọc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary (*.bin);;Intel HEX (*.hex)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã lưu %1 byte vào %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phát hiện cổng mới: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cổng %1 đã bị rút</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phát hiện %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ST-LINK đã bị rút</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không có cổng COM nhưng có %1 -&gt; chọn &apos;ST-Link (SWD)&apos; ở mục Kết nối để nạp qua SWD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Board: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không dùng được với ST-Link: mỗi thao tác xong, STM32_Programmer_CLI nhả SWD
và chip tự chạy firmware. Chọn &apos;reset chạy app&apos; để firmware chạy sạch từ đầu.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nạp xong để nguyên: chip vẫn ở bootloader, firmware chưa chạy.
Bấm &apos;Chạy app&apos; hoặc tự đưa BOOT0 = 0 rồi bấm RESET trên board.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ESP32 không có lệnh Go - dùng &apos;reset chạy app&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nhảy thẳng tới đầu flash (0x08000000) mà KHÔNG reset chip.
UART: dùng được khi không nối DTR/RTS, nhưng BOOT0 vẫn = 1 nên bấm RESET
là chip quay lại bootloader.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nạp xong để chip nằm lại trong bootloader ROM, firmware chưa chạy.
Bấm &apos;Chạy app&apos; hoặc nút EN/RST trên board để chạy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware ESP32 (.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa sector cần thiết (ROM tự làm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tốc độ baud không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không dùng được cổng %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tìm thấy cổng COM của board ESP32.
Cắm cáp USB rồi đợi vài giây, hoặc kiểm tra driver USB-UART (CP210x / CH340).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tần số SWD không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Số serial của probe không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tìm thấy cổng COM đang hoạt động.
Cắm USB-UART / ST-Link rồi đợi vài giây, hoặc kiểm tra driver trong Device Manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đang chạy thao tác, đợi xong rồi đổi ngôn ngữ.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Giới thiệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h3&gt;Korvane %1&lt;/h3&gt;&lt;p&gt;Nạp firmware cho STM32 (ST-Link, UART bootloader) và ESP32 (bootloader ROM qua cổng COM).&lt;/p&gt;&lt;p&gt;Xây dựng trên Qt %2, dùng theo giấy phép GNU LGPL v3. Văn bản giấy phép của Qt và thư viện runtime MinGW nằm trong thư mục &lt;i&gt;licenses&lt;/i&gt; cạnh chương trình.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mở thư mục giấy phép</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn file nhị phân</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hỗ trợ (*.hex *.ihx *.bin *.elf *.axf *.out *.o *.so *.so.* *.a *.lib *.map);;Tất cả (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MemoryImage</name>
    <message>
        <source>(ảnh rỗng)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 segment, %2 byte, vùng %3..%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu vượt quá không gian địa chỉ 32-bit tại %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu chồng lấn tại %1 (đã có segment %2..%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu chồng lấn tại %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlotWidget</name>
    <message>
        <source>Chưa có dữ liệu số.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mở cổng ở cửa sổ Tx/Rx; mỗi dòng MCU gửi lên như &quot;temp: 25.3, hum: 60&quot; hoặc &quot;25.3 60&quot; sẽ thành các điểm trên biểu đồ.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortEnumerator</name>
    <message>
        <source>Cổng nối tiếp</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QtSerialTransport</name>
    <message>
        <source>Không đặt được parity cho %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cổng chưa mở</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout khi ghi ra cổng: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mất kết nối cổng (thiết bị bị rút?)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout: nhận %1/%2 byte sau %3 ms</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResetSequence</name>
    <message>
        <source>Bước chờ không hợp lệ: &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bước không hợp lệ: &apos;%1&apos; (dùng dtr=0|1, rts=0|1, w&lt;ms&gt;)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SerialMonitorDialog</name>
    <message>
        <source>Tx/Rx - Serial monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không có cổng COM nào đang hoạt động</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quét lại cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 bit dữ liệu, parity (N = không, E = chẵn, O = lẻ), 1 stop bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mở cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu (thời gian tính từ lúc mở cửa sổ, giây)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hiện dạng Hex</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tự cuộn xuống</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu ra file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Biểu đồ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vẽ biểu đồ đường từ các giá trị số trong từng dòng nhận được (theo thời gian)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chọn cổng COM của MCU rồi bấm &quot;Mở cổng&quot;. Mỗi dòng: thời gian | RX/TX | dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu gửi xuống MCU (Enter để gửi)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ký tự thêm vào cuối mỗi lần gửi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không thêm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gửi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa có cổng COM. Cắm USB-UART (hoặc board có cổng COM ảo) rồi bấm ↻.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu ý: ST-LINK/V2 loại USB stick không có cổng COM.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud không hợp lệ: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được %1: %2 (cổng có thể đang được tool khác hoặc cửa sổ chính dùng)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã mở %1 @ %2 baud, %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã đóng %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã đóng %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mất kết nối (thiết bị bị rút?)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gửi thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không ghi được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã lưu vào %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đóng cổng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RX: %1 byte   TX: %2 byte</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SerialPlotDialog</name>
    <message>
        <source>Đỏ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xanh lá</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xanh dương</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vàng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tím</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Biểu đồ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hiện</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 giây</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 giây</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 phút</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 phút</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toàn bộ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Khoảng thời gian hiện trên trục X (tính tới hiện tại)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tạm dừng</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đứng hình biểu đồ để xem; dữ liệu vẫn được thu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu ảnh...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Màu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Giá trị</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bỏ tích để ẩn đường; chọn màu cho từng đường</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tiếp tục</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đang chờ dữ liệu số...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 đường, %2 mẫu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lưu ảnh biểu đồ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ảnh PNG (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không ghi được %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 đường (tối đa), %2 mẫu; các tên mới bị bỏ qua</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StLinkSession</name>
    <message>
        <source>Không chạy được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tìm thấy %1. Cài STM32CubeProgrammer (miễn phí), hoặc chỉ đường dẫn bằng --programmer &lt;path&gt; / biến môi trường STM32_PROGRAMMER_CLI.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STM32_Programmer_CLI bị dừng đột ngột</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STM32_Programmer_CLI thoát với mã %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kết nối ST-LINK (SWD) qua %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - kiểm tra ST-LINK đã cắm và không bị chương trình khác (CubeIDE, OpenOCD) chiếm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - kiểm tra dây SWDIO/SWCLK/GND, nguồn cho chip; nếu firmware tắt SWD thì thử chế độ &apos;Under reset&apos; (cần nối NRST)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>STM32_Programmer_CLI không trả về Device ID - chip không phản hồi qua SWD?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, điện áp </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tần số mặc định</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash: %1 KB tại %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
PID chưa có trong ChipDb -&gt; erase auto do STM32_Programmer_CLI tự chọn sector khi ghi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, sector không đều (%1 sector)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mass erase toàn bộ flash qua SWD...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mass erase thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erase auto cần firmware đã load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip chưa có trong ChipDb - để STM32_Programmer_CLI tự xóa sector khi ghi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 byte nằm ngoài vùng flash đã biết - không xóa phần đó</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không có page nào cần xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa %1 page/sector: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa xong sau %1 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa sector thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip chưa có trong ChipDb - chỉ dùng được &apos;erase mass&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng %1 không nằm trong flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa %1 page/sector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không tạo được thư mục tạm: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không ghi được file tạm %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware rỗng - không có gì để verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify %1 byte (đọc lại qua SWD)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc lại flash thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đọc được dữ liệu tại %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc lại tại %1 chỉ được %2/%3 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VERIFY SAI tại %1: flash = 0x%2, file = 0x%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đọc được file tạm %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chỉ đọc được %1/%2 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh Go thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset cứng (NRST) để chạy app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset (software) để chạy app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Readout Unprotect: TOÀN BỘ flash sẽ bị xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gỡ RDP thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã gỡ RDP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gỡ write protection qua ST-LINK khác nhau theo dòng chip - hãy dùng STM32CubeProgrammer (tab Option bytes)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Stm32Bootloader</name>
    <message>
        <source>Không nhận được ACK%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader trả NACK%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Byte lạ 0x%1 thay vì ACK%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đồng bộ được với bootloader (không phản hồi 0x7F). Kiểm tra BOOT0=1, đã reset chip, TX/RX không bị đảo, đúng cổng.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get: không nhận được số byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get: thiếu dữ liệu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get ID: không nhận được số byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get ID: dữ liệu không hợp lệ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Memory: độ dài phải 1..256</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Memory bị từ chối - chip có thể đang bật Readout Protection (RDP)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Memory: địa chỉ %1 bị từ chối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Memory: nhận %1/%2 byte tại %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write Memory: dữ liệu phải 4..256 byte và chia hết cho 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write Memory bị từ chối - chip có thể đang bật RDP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write Memory: địa chỉ %1 bị từ chối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi thất bại tại %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extended Erase (0x44): tối đa %1 page mỗi lệnh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extended Erase (0x44) chỉ hỗ trợ page 0..65535; page %1 vượt giới hạn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erase (0x43): tối đa 255 page mỗi lệnh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erase (0x43) chỉ hỗ trợ page 0..255; page %1 vượt giới hạn</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UartSession</name>
    <message>
        <source>Chưa kết nối</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mở %1 @ %2 baud, 8E1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không mở được %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset vào bootloader: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không điều khiển được DTR/RTS trên cổng này</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lần %1/%2: chưa đồng bộ được</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh Get thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh Get ID thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đọc được thanh ghi flash size (%1) - dùng %2 KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thanh ghi flash size trả %1 KB - dùng giá trị mặc định %2 KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip: %1 (PID 0x%2)
Bootloader: v%3.%4, lệnh hỗ trợ: %5
Erase: %6
Flash: %7 KB tại %8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Cảnh báo: PID chưa có trong ChipDb -&gt; chỉ hỗ trợ mass erase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, sector không đều (%1 sector)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng đọc vượt quá địa chỉ 0xFFFFFFFF: %1 + %2 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi %1 byte (%2 khối)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - flash đang ở trạng thái DỞ DANG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi %1 lỗi (lần %2): %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghi thất bại tại %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ảnh firmware rỗng - không có gì để verify</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verify %1 byte bằng Read Memory...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đọc lại tại %1 thất bại: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VERIFY SAI tại %1: flash = 0x%2, file = 0x%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 byte nằm ngoài vùng flash đã biết - không xóa phần đó</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không có page nào cần xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa %1 page/sector: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa xong sau %1 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không biết layout page của chip -&gt; chuyển sang mass erase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mass erase toàn bộ flash (có thể mất tới vài chục giây)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mass erase thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa page/sector %1..%2 thất bại: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chip chưa có trong ChipDb - chỉ dùng được &apos;erase mass&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vùng %1 không nằm trong flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xóa %1 page/sector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lệnh Go thất bại: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cổng chưa mở</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chưa cấu hình chuỗi reset exit (dùng preset &apos;direct&apos;/&apos;inverted&apos;, hoặc lệnh &apos;go&apos;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset chạy app: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Readout Unprotect: TOÀN BỘ flash sẽ bị xóa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã gỡ RDP, chip đang reset...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Đã gỡ write protection, chip đang reset...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Không đồng bộ lại được sau khi chip reset: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
