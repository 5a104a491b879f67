<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="vi">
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
    <name>UartSession</name>
    <message>
        <source>Chưa kết nối</source>
        <translation>Not connected</translation>
    </message>
</context>
</TS>
