<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name>AppLanguage</name>
    <message>
        <source>System</source>
        <translation>النظام</translation>
    </message>
</context>
<context>
    <name>AppearanceMode</name>
    <message>
        <source>Automatic</source>
        <translation>تلقائي</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>فاتح</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>داكن</translation>
    </message>
</context>
<context>
    <name>velto::AppCore</name>
    <message>
        <source>Notes could not be opened: %1</source>
        <translation>تعذّر فتح الملاحظات: %1</translation>
    </message>
    <message>
        <source>The note could not be saved. Your text is still here.</source>
        <translation>تعذّر حفظ الملاحظة. نصّك ما زال هنا.</translation>
    </message>
</context>
<context>
    <name>velto::Format</name>
    <message>
        <source>%1 KB</source>
        <translation>%1 ك.بايت</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 م.بايت</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 ج.بايت</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>أمس</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 في %2</translation>
    </message>
</context>
<context>
    <name>velto::Preferences</name>
    <message>
        <source>Could not change this. Check that your autostart folder can be written and try again.</source>
        <translation>تعذّر تغيير هذا. تحقّق من إمكانية الكتابة في مجلد التشغيل التلقائي ثم أعد المحاولة.</translation>
    </message>
</context>
</TS>
