<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="vi">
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
        <source>Lệnh %1 chưa có trong bản dựng này</source>
        <translation>Command %1 is not available in this build</translation>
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
    <name>PortEnumerator</name>
    <message>
        <source>Cổng nối tiếp</source>
        <translation>Serial port</translation>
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
</context>
</TS>
