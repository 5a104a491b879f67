<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi" sourcelanguage="vi">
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
    <name>PortEnumerator</name>
    <message>
        <source>Cổng nối tiếp</source>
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
</context>
</TS>
