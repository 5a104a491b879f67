<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi" sourcelanguage="vi">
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
        <source>Lệnh %1 chưa có trong bản dựng này</source>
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
    <name>UartSession</name>
    <message>
        <source>Chưa kết nối</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
