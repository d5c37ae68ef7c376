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
    <name>Dialog</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
</context>
<context>
    <name>Editor</name>
    <message>
        <source>Attachment tools</source>
        <translation>أدوات المرفق</translation>
    </message>
    <message>
        <source>Typing</source>
        <translation>الكتابة</translation>
    </message>
</context>
<context>
    <name>ExportSheet</name>
    <message>
        <source>Plain text</source>
        <translation>نص عادي</translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation>Markdown</translation>
    </message>
    <message>
        <source>Weekend plan</source>
        <translation>خطة العطلة</translation>
    </message>
    <message>
        <source>Passport</source>
        <translation>جواز السفر</translation>
    </message>
    <message>
        <source>Maps</source>
        <translation>الخرائط</translation>
    </message>
    <message>
        <source>Export Note</source>
        <translation>تصدير الملاحظة</translation>
    </message>
    <message>
        <source>File format</source>
        <translation>صيغة الملف</translation>
    </message>
    <message>
        <source>Export All Notes</source>
        <translation>تصدير كل الملاحظات</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>Folder</source>
        <translation>مجلد</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ملف</translation>
    </message>
    <message>
        <source>%1 File</source>
        <translation>ملف %1</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>الحجم</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>النوع</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>تاريخ التعديل</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>حفظ باسم</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>Choose a Folder</source>
        <translation>اختيار مجلد</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>&amp;Choose</source>
        <translation>اختيار</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Look in:</source>
        <translation>البحث في:</translation>
    </message>
    <message>
        <source>&amp;Folder:</source>
        <translation>المجلد:</translation>
    </message>
    <message>
        <source>File &amp;name:</source>
        <translation>اسم الملف:</translation>
    </message>
    <message>
        <source>Files of type:</source>
        <translation>نوع الملفات:</translation>
    </message>
</context>
<context>
    <name>Format</name>
    <message>
        <source>%1 KB</source>
        <translation>%1 ك.ب</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 م.ب</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 ج.ب</translation>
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
    <name>FormatBar</name>
    <message>
        <source>H1</source>
        <translation>ع١</translation>
    </message>
    <message>
        <source>H2</source>
        <translation>ع٢</translation>
    </message>
    <message>
        <source>H3</source>
        <translation>ع٣</translation>
    </message>
</context>
<context>
    <name>FormatPanel</name>
    <message>
        <source>Title</source>
        <translation>عنوان</translation>
    </message>
    <message>
        <source>Heading</source>
        <translation>عنوان رئيسي</translation>
    </message>
    <message>
        <source>Subheading</source>
        <translation>عنوان فرعي</translation>
    </message>
    <message>
        <source>Heading 4</source>
        <translation>عنوان ٤</translation>
    </message>
    <message>
        <source>Heading 5</source>
        <translation>عنوان ٥</translation>
    </message>
    <message>
        <source>Heading 6</source>
        <translation>عنوان ٦</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>نص أساسي</translation>
    </message>
    <message>
        <source>Monospaced</source>
        <translation>أحادي المسافة</translation>
    </message>
    <message>
        <source>Quote</source>
        <translation>اقتباس</translation>
    </message>
    <message>
        <source>Bulleted List</source>
        <translation>قائمة نقطية</translation>
    </message>
    <message>
        <source>Numbered List</source>
        <translation>قائمة مرقّمة</translation>
    </message>
    <message>
        <source>Checklist</source>
        <translation>قائمة تحقق</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>الخط</translation>
    </message>
    <message>
        <source>Font for what you type next</source>
        <translation>الخط لما تكتبه تاليًا</translation>
    </message>
    <message>
        <source>Image or File</source>
        <translation>صورة أو ملف</translation>
    </message>
    <message>
        <source>Divider</source>
        <translation>فاصل</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>التنسيق</translation>
    </message>
    <message>
        <source>Paragraph Style</source>
        <translation>نمط الفقرة</translation>
    </message>
    <message>
        <source>Text Style</source>
        <translation>نمط النص</translation>
    </message>
    <message>
        <source>Indentation</source>
        <translation>المسافة البادئة</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>إدراج</translation>
    </message>
</context>
<context>
    <name>Gallery</name>
    <message numerus="yes">
        <source>%Ln selected</source>
        <translation>
            <numerusform>لم تُحدَّد أي ملاحظة</numerusform>
            <numerusform>ملاحظة واحدة محددة</numerusform>
            <numerusform>ملاحظتان محددتان</numerusform>
            <numerusform>%Ln ملاحظات محددة</numerusform>
            <numerusform>%Ln ملاحظة محددة</numerusform>
            <numerusform>%Ln ملاحظة محددة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %Ln note(s) permanently?</source>
        <translation>
            <numerusform>حذف %Ln ملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف ملاحظة واحدة نهائيًا؟</numerusform>
            <numerusform>حذف ملاحظتين نهائيًا؟</numerusform>
            <numerusform>حذف %Ln ملاحظات نهائيًا؟</numerusform>
            <numerusform>حذف %Ln ملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف %Ln ملاحظة نهائيًا؟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln result(s)</source>
        <translation>
            <numerusform>لا نتائج</numerusform>
            <numerusform>نتيجة واحدة</numerusform>
            <numerusform>نتيجتان</numerusform>
            <numerusform>%Ln نتائج</numerusform>
            <numerusform>%Ln نتيجة</numerusform>
            <numerusform>%Ln نتيجة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete all %Ln note(s) permanently?</source>
        <translation>
            <numerusform>حذف %Ln ملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظتين نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظات الـ%Ln نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظات الـ%Ln نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظات الـ%Ln نهائيًا؟</numerusform>
        </translation>
    </message>
    <message>
        <source>Recently Deleted</source>
        <translation>المحذوفة مؤخرًا</translation>
    </message>
    <message>
        <source>No results</source>
        <translation>لا نتائج</translation>
    </message>
    <message>
        <source>Write your first note</source>
        <translation>اكتب ملاحظتك الأولى</translation>
    </message>
    <message>
        <source>This folder is empty</source>
        <translation>هذا المجلد فارغ</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>الأحدث</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>مخصّص</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>الترتيب</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>مسح البحث</translation>
    </message>
    <message>
        <source>%1 folder</source>
        <translation>مجلد %1</translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation>اسم المجلد</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>إعادة التسمية</translation>
    </message>
    <message>
        <source>Delete Folder</source>
        <translation>حذف المجلد</translation>
    </message>
    <message>
        <source>All</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>مباشر</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>مجلد جديد</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>نقل إلى</translation>
    </message>
    <message>
        <source>All Notes</source>
        <translation>كل الملاحظات</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>استعادة</translation>
    </message>
    <message>
        <source>Delete Permanently…</source>
        <translation>حذف نهائي…</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>Open in New Window</source>
        <translation>فتح في نافذة جديدة</translation>
    </message>
    <message>
        <source>Unpin</source>
        <translation>إلغاء التثبيت</translation>
    </message>
    <message>
        <source>Pin to Top</source>
        <translation>تثبيت في الأعلى</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>تكرار</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Delete this note permanently?</source>
        <translation>حذف هذه الملاحظة نهائيًا؟</translation>
    </message>
    <message>
        <source>This can’t be undone.</source>
        <translation>لا يمكن التراجع عن هذا.</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>حذف الكل</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>تم</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>تحديد</translation>
    </message>
    <message>
        <source>Stop choosing notes</source>
        <translation>إيقاف اختيار الملاحظات</translation>
    </message>
    <message>
        <source>Choose several notes: click them, or drag over empty space</source>
        <translation>اختر عدة ملاحظات: انقر عليها، أو اسحب فوق مساحة فارغة</translation>
    </message>
    <message>
        <source>Nothing matches “%1”.</source>
        <translation>لا شيء يطابق «%1».</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
    <message>
        <source>You’re offline</source>
        <translation>أنت غير متصل بالإنترنت</translation>
    </message>
    <message>
        <source>Join a Shared Note</source>
        <translation>الانضمام إلى ملاحظة مشتركة</translation>
    </message>
    <message>
        <source>Nothing live right now</source>
        <translation>لا شيء مباشر الآن</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>الملاحظات</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>إفراغ</translation>
    </message>
    <message>
        <source>Select notes</source>
        <translation>تحديد الملاحظات</translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation>مسح التحديد</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>إلغاء تحديد الكل</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>تحديد الكل</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>تثبيت</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>نقل</translation>
    </message>
    <message>
        <source>Empty Recently Deleted</source>
        <translation>إفراغ المحذوفة مؤخرًا</translation>
    </message>
</context>
<context>
    <name>ImageViewer</name>
    <message>
        <source>Image</source>
        <translation>صورة</translation>
    </message>
</context>
<context>
    <name>Lightbox</name>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>NoteCard</name>
    <message>
        <source>New Note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
    <message>
        <source>No additional text</source>
        <translation>لا يوجد نص إضافي</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>مباشر</translation>
    </message>
    <message>
        <source>Live · %1</source>
        <translation>مباشر، %1</translation>
    </message>
    <message>
        <source>Pinned</source>
        <translation>مثبّتة</translation>
    </message>
    <message>
        <source>%1, checked</source>
        <translation>%1، محدَّد</translation>
    </message>
    <message>
        <source>%1, not checked</source>
        <translation>%1، غير محدَّد</translation>
    </message>
    <message>
        <source>Viewer</source>
        <translation>مشاهد</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>محرر</translation>
    </message>
</context>
<context>
    <name>ObjectCell</name>
    <message>
        <source>Not here yet</source>
        <translation>لم يصل بعد</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>&amp;Rename</source>
        <translation>إعادة التسمية</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Show &amp;hidden files</source>
        <translation>إظهار الملفات المخفية</translation>
    </message>
    <message>
        <source>&amp;New Folder</source>
        <translation>مجلد جديد</translation>
    </message>
</context>
<context>
    <name>QShortcut</name>
    <message>
        <source>Del</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Ins</source>
        <translation>إدراج</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>إدخال</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>إدخال</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>هروب</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>جدولة</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>مسافة للخلف</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>مسافة</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>البداية</translation>
    </message>
    <message>
        <source>End</source>
        <translation>النهاية</translation>
    </message>
    <message>
        <source>PgUp</source>
        <translation>صفحة لأعلى</translation>
    </message>
    <message>
        <source>PgDown</source>
        <translation>صفحة لأسفل</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>About</source>
        <translation>حول</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>المظهر</translation>
    </message>
    <message>
        <source>General</source>
        <translation>عام</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>التخزين</translation>
    </message>
    <message>
        <source>Typography</source>
        <translation>الخطوط</translation>
    </message>
    <message>
        <source>Velto</source>
        <translation>فيلتو</translation>
    </message>
    <message>
        <source>%1 appearance</source>
        <translation>مظهر %1</translation>
    </message>
    <message>
        <source>%1 theme</source>
        <translation>سمة %1</translation>
    </message>
    <message>
        <source>Arabic typeface</source>
        <translation>الخط العربي</translation>
    </message>
    <message>
        <source>Back Up Now</source>
        <translation>نسخ احتياطي الآن</translation>
    </message>
    <message>
        <source>Backups</source>
        <translation>النسخ الاحتياطية</translation>
    </message>
    <message>
        <source>Catch it mid-thought.</source>
        <translation>التقطها في منتصف الفكرة.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>تحقّق الآن</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>التحقق من التحديثات تلقائيًا</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>التحقق من التحديثات</translation>
    </message>
    <message>
        <source>Check spelling while typing</source>
        <translation>التدقيق الإملائي أثناء الكتابة</translation>
    </message>
    <message>
        <source>Choose the Cloud Folder</source>
        <translation>اختيار المجلد السحابي</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>اختيار…</translation>
    </message>
    <message>
        <source>Cloud folder</source>
        <translation>المجلد السحابي</translation>
    </message>
    <message>
        <source>Correct spelling automatically</source>
        <translation>تصحيح الإملاء تلقائيًا</translation>
    </message>
    <message>
        <source>Everyday</source>
        <translation>الاستخدام اليومي</translation>
    </message>
    <message>
        <source>Export All Notes</source>
        <translation>تصدير كل الملاحظات</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>تصدير…</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>Last backup</source>
        <translation>آخر نسخة احتياطية</translation>
    </message>
    <message>
        <source>Licenses</source>
        <translation>التراخيص</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>الموقع</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>الوضع</translation>
    </message>
    <message>
        <source>Moving your notes…</source>
        <translation>جارٍ نقل ملاحظاتك…</translation>
    </message>
    <message>
        <source>None chosen</source>
        <translation>لم يُختر مجلد</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>الملاحظات</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>الفتح عند تسجيل الدخول</translation>
    </message>
    <message>
        <source>Paper</source>
        <translation>الورق</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>الخصوصية</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>إعادة التشغيل الآن</translation>
    </message>
    <message>
        <source>Show Velto in the system tray</source>
        <translation>إظهار فيلتو في علبة النظام</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>الدعم</translation>
    </message>
    <message>
        <source>Sync with the cloud folder</source>
        <translation>المزامنة مع المجلد السحابي</translation>
    </message>
    <message>
        <source>System</source>
        <translation>النظام</translation>
    </message>
    <message>
        <source>Text size</source>
        <translation>حجم النص</translation>
    </message>
    <message>
        <source>Texture</source>
        <translation>الملمس</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>السمة</translation>
    </message>
    <message>
        <source>Typing</source>
        <translation>الكتابة</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>التحديثات</translation>
    </message>
    <message>
        <source>Use smart quotes and dashes</source>
        <translation>استخدام علامات الاقتباس والشرطات الذكية</translation>
    </message>
    <message>
        <source>Sections</source>
        <translation>الأقسام</translation>
    </message>
</context>
<context>
    <name>Share</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>جارٍ الاتصال…</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>نُسخ</translation>
    </message>
    <message>
        <source>Copy Link</source>
        <translation>نسخ الرابط</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>نسخ الرابط</translation>
    </message>
    <message>
        <source>Couldn’t reach %1. Velto will keep trying.</source>
        <translation>تعذّر الوصول إلى %1. سيواصل فيلتو المحاولة.</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>تحرير</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>محرر</translation>
    </message>
    <message>
        <source>Email Link</source>
        <translation>إرسال الرابط بالبريد</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>المضيف</translation>
    </message>
    <message>
        <source>Join a Shared Note</source>
        <translation>الانضمام إلى ملاحظة مشتركة</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>انضمام</translation>
    </message>
    <message>
        <source>Leave</source>
        <translation>مغادرة</translation>
    </message>
    <message>
        <source>Let Edit</source>
        <translation>السماح بالتحرير</translation>
    </message>
    <message>
        <source>Link or code</source>
        <translation>رابط أو رمز</translation>
    </message>
    <message>
        <source>Looking for the owner…</source>
        <translation>جارٍ البحث عن المالك…</translation>
    </message>
    <message>
        <source>Nearby</source>
        <translation>بالقرب منك</translation>
    </message>
    <message>
        <source>New Link</source>
        <translation>رابط جديد</translation>
    </message>
    <message>
        <source>New people can</source>
        <translation>يمكن للمنضمين الجدد</translation>
    </message>
    <message>
        <source>Not sharing</source>
        <translation>لا مشاركة</translation>
    </message>
    <message>
        <source>People</source>
        <translation>الأشخاص</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>مشاركة</translation>
    </message>
    <message>
        <source>Sharing live</source>
        <translation>مشاركة مباشرة</translation>
    </message>
    <message>
        <source>Show QR code</source>
        <translation>عرض رمز QR</translation>
    </message>
    <message>
        <source>Start Sharing</source>
        <translation>بدء المشاركة</translation>
    </message>
    <message>
        <source>Stay awake while sharing</source>
        <translation>إبقاء الجهاز مستيقظًا أثناء المشاركة</translation>
    </message>
    <message>
        <source>Stop Sharing</source>
        <translation>إيقاف المشاركة</translation>
    </message>
    <message>
        <source>View Only</source>
        <translation>عرض فقط</translation>
    </message>
    <message>
        <source>View</source>
        <translation>عرض</translation>
    </message>
    <message>
        <source>Viewer</source>
        <translation>مشاهد</translation>
    </message>
    <message>
        <source>Waiting for %1…</source>
        <translation>بانتظار %1…</translation>
    </message>
    <message>
        <source>Waiting for people to join…</source>
        <translation>بانتظار انضمام الآخرين…</translation>
    </message>
    <message>
        <source>Waiting for the owner…</source>
        <translation>بانتظار المالك…</translation>
    </message>
    <message>
        <source>Write this note together</source>
        <translation>اكتبوا هذه الملاحظة معًا</translation>
    </message>
    <message>
        <source>You’re offline</source>
        <translation>أنت غير متصل بالإنترنت</translation>
    </message>
    <message>
        <source>you</source>
        <translation>أنت</translation>
    </message>
    <message>
        <source>QR code</source>
        <translation>رمز QR</translation>
    </message>
    <message>
        <source>Scan to join</source>
        <translation>امسح للانضمام</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>%1 would like to join</source>
        <translation>%1 يودّ الانضمام</translation>
    </message>
    <message>
        <source>%1 would like to join “%2”</source>
        <translation>%1 يودّ الانضمام إلى «%2»</translation>
    </message>
    <message>
        <source>%1 wants to write a note with you</source>
        <translation>%1 يريد كتابة ملاحظة معك</translation>
    </message>
    <message>
        <source>%1 wants to write %2 with you</source>
        <translation>%1 يريد كتابة %2 معك</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>ليس الآن</translation>
    </message>
    <message>
        <source>Let In</source>
        <translation>السماح بالدخول</translation>
    </message>
    <message>
        <source>That doesn’t look like a Velto invite link.</source>
        <translation>لا يبدو هذا رابط دعوة من فيلتو.</translation>
    </message>
</context>
<context>
    <name>Tip</name>
    <message>
        <source>Leave</source>
        <translation>مغادرة</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>مشاركة</translation>
    </message>
    <message>
        <source>Show QR code</source>
        <translation>عرض رمز QR</translation>
    </message>
    <message>
        <source>Switch between editor and viewer</source>
        <translation>التبديل بين محرر ومشاهد</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>نُسخ</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>نسخ الرابط</translation>
    </message>
    <message>
        <source>Make it narrower to align it</source>
        <translation>صغّر عرضه لمحاذاته</translation>
    </message>
    <message>
        <source>Align start</source>
        <translation>محاذاة إلى البداية</translation>
    </message>
    <message>
        <source>Align center</source>
        <translation>محاذاة إلى الوسط</translation>
    </message>
    <message>
        <source>Align end</source>
        <translation>محاذاة إلى النهاية</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>العرض</translation>
    </message>
    <message>
        <source>Save a Copy</source>
        <translation>حفظ نسخة</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>الخط</translation>
    </message>
    <message>
        <source>Text color and highlight</source>
        <translation>لون النص والتمييز</translation>
    </message>
    <message>
        <source>Insert Divider</source>
        <translation>إدراج فاصل</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>غامق</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>مائل</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>تسطير</translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation>يتوسطه خط</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>عنوان</translation>
    </message>
    <message>
        <source>Heading</source>
        <translation>عنوان رئيسي</translation>
    </message>
    <message>
        <source>Subheading</source>
        <translation>عنوان فرعي</translation>
    </message>
    <message>
        <source>Bulleted list</source>
        <translation>قائمة نقطية</translation>
    </message>
    <message>
        <source>Checklist</source>
        <translation>قائمة تحقق</translation>
    </message>
    <message>
        <source>Quote</source>
        <translation>اقتباس</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>رابط</translation>
    </message>
    <message>
        <source>Insert image or file</source>
        <translation>إدراج صورة أو ملف</translation>
    </message>
    <message>
        <source>Outdent</source>
        <translation>إنقاص المسافة البادئة</translation>
    </message>
    <message>
        <source>Indent</source>
        <translation>زيادة المسافة البادئة</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>الترتيب</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>مجلد جديد</translation>
    </message>
    <message>
        <source>New note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
    <message>
        <source>Notes here are removed for good after 30 days.</source>
        <translation>تُحذف الملاحظات هنا نهائيًا بعد ثلاثين يومًا.</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>الافتراضي</translation>
    </message>
    <message>
        <source>None</source>
        <translation>بلا</translation>
    </message>
    <message>
        <source>Default color</source>
        <translation>اللون الافتراضي</translation>
    </message>
    <message>
        <source>No highlight</source>
        <translation>بلا تمييز</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>رمادي</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>أحمر</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>برتقالي</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>أصفر</translation>
    </message>
    <message>
        <source>Lime</source>
        <translation>أخضر ليموني</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>أخضر</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>أزرق مخضرّ</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>أزرق</translation>
    </message>
    <message>
        <source>Indigo</source>
        <translation>نيلي</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>أرجواني</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>وردي</translation>
    </message>
    <message>
        <source>Brown</source>
        <translation>بني</translation>
    </message>
</context>
<context>
    <name>Undo</name>
    <message>
        <source>Text Color</source>
        <translation>لون النص</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>تمييز</translation>
    </message>
</context>
<context>
    <name>Velto</name>
    <message>
        <source> (changed outside)</source>
        <translation> (عُدّلت خارج Velto)</translation>
    </message>
    <message>
        <source>Artistic</source>
        <translation>فنّي</translation>
    </message>
    <message>
        <source>Clean</source>
        <translation>بسيط</translation>
    </message>
    <message>
        <source>Bookish</source>
        <translation>أدبي</translation>
    </message>
    <message>
        <source>System Font</source>
        <translation>خط النظام</translation>
    </message>
    <message>
        <source>Sans</source>
        <translation>بلا تذييل</translation>
    </message>
    <message>
        <source>Serif</source>
        <translation>مذيّل</translation>
    </message>
    <message>
        <source>Mono</source>
        <translation>أحادي</translation>
    </message>
    <message>
        <source>Graphite</source>
        <translation>غرافيت</translation>
    </message>
    <message>
        <source>Clay</source>
        <translation>طين</translation>
    </message>
    <message>
        <source>Sand</source>
        <translation>رمل</translation>
    </message>
    <message>
        <source>Rose</source>
        <translation>وردي</translation>
    </message>
    <message>
        <source>Lavender</source>
        <translation>خزامى</translation>
    </message>
    <message>
        <source>Mist</source>
        <translation>ضباب</translation>
    </message>
    <message>
        <source>Lagoon</source>
        <translation>بحيرة</translation>
    </message>
    <message>
        <source>Sage</source>
        <translation>مريمية</translation>
    </message>
    <message>
        <source>None</source>
        <translation>بلا</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>ناعم</translation>
    </message>
    <message>
        <source>Rich</source>
        <translation>كثيف</translation>
    </message>
    <message>
        <source>Rounded</source>
        <translation>مستدير</translation>
    </message>
    <message>
        <source>New York</source>
        <translation>نيويورك</translation>
    </message>
    <message>
        <source>Text Color</source>
        <translation>لون النص</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>تمييز</translation>
    </message>
</context>
<context>
    <name>velto::AppLive</name>
    <message>
        <source>Stopped sharing</source>
        <translation>توقفت المشاركة</translation>
    </message>
    <message>
        <source>Couldn’t save the sharing details of “%1” to the keyring. It won’t be shared after Velto restarts.</source>
        <translation>تعذّر حفظ تفاصيل مشاركة “%1” في حلقة المفاتيح. لن تُشارَك بعد إعادة تشغيل فيلتو.</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
    <message>
        <source>Your friend</source>
        <translation>صديقك</translation>
    </message>
    <message>
        <source>%1 stopped sharing this note.</source>
        <translation>أوقف %1 مشاركة هذه الملاحظة.</translation>
    </message>
    <message>
        <source>You left the note.</source>
        <translation>غادرت الملاحظة.</translation>
    </message>
    <message>
        <source>%1 removed you from this note.</source>
        <translation>أزالك %1 من هذه الملاحظة.</translation>
    </message>
    <message>
        <source>Update Velto to join this note.</source>
        <translation>حدّث فيلتو للانضمام إلى هذه الملاحظة.</translation>
    </message>
    <message>
        <source>Out of step. Join again to continue.</source>
        <translation>فُقد التزامن. انضم مرة أخرى للمتابعة.</translation>
    </message>
    <message>
        <source>%1 made this note view only.</source>
        <translation>جعل %1 هذه الملاحظة للعرض فقط.</translation>
    </message>
    <message>
        <source>%1 went offline.</source>
        <translation>انقطع اتصال %1.</translation>
    </message>
    <message>
        <source>%1 is sending changes faster than anyone can type, so they are slowed down.</source>
        <translation>يرسل %1 تغييرات أسرع مما يستطيع أي أحد أن يكتب، لذا تُبطَّأ.</translation>
    </message>
    <message>
        <source>%1 fell out of step and was disconnected.</source>
        <translation>فقد %1 التزامن وقُطع اتصاله.</translation>
    </message>
    <message>
        <source>%1 sent a change too large to share and was disconnected.</source>
        <translation>أرسل %1 تغييرًا أكبر من أن يُشارَك وقُطع اتصاله.</translation>
    </message>
    <message>
        <source>That link didn’t match. Ask for a new one.</source>
        <translation>هذا الرابط غير مطابق. اطلب رابطًا جديدًا.</translation>
    </message>
    <message>
        <source>%1 is offline. It will show up when they’re back.</source>
        <translation>%1 غير متصل. ستظهر الملاحظة عند عودته.</translation>
    </message>
    <message>
        <source>Sharing ended.</source>
        <translation>انتهت المشاركة.</translation>
    </message>
    <message>
        <source>This note is too large to share live.</source>
        <translation>هذه الملاحظة أكبر من أن تُشارك مباشرة.</translation>
    </message>
    <message>
        <source>That doesn’t look like a Velto invite link.</source>
        <translation>لا يبدو هذا رابط دعوة من فيلتو.</translation>
    </message>
    <message>
        <source>That’s one of your own notes.</source>
        <translation>هذه إحدى ملاحظاتك.</translation>
    </message>
    <message>
        <source>Live sharing is not available.</source>
        <translation>المشاركة المباشرة غير متاحة.</translation>
    </message>
    <message>
        <source>%1’s notes went offline</source>
        <translation>انقطع اتصال ملاحظات %1</translation>
    </message>
    <message>
        <source>Couldn’t join the note. %1</source>
        <translation>تعذّر الانضمام إلى الملاحظة. %1</translation>
    </message>
    <message>
        <source>%1 could not keep up and was disconnected.</source>
        <translation>لم يستطع %1 مواكبة التغييرات وقُطع اتصاله.</translation>
    </message>
    <message>
        <source>This note has as many people as it can take.</source>
        <translation>بلغت هذه الملاحظة أقصى عدد من المشاركين.</translation>
    </message>
    <message>
        <source>What you typed last is kept as a note of its own.</source>
        <translation>وحُفظ آخر ما كتبته ملاحظةً مستقلة.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
</context>
<context>
    <name>velto::AppShell</name>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
</context>
<context>
    <name>velto::Application</name>
    <message>
        <source>“%1” was changed by another program; that version is kept as a note of its own.</source>
        <translation>عدّل برنامج آخر «%1»، فحُفظت تلك النسخة ملاحظةً مستقلة.</translation>
    </message>
    <message>
        <source>“%1”</source>
        <comment>a file name in quotation marks</comment>
        <translation>«%1»</translation>
    </message>
    <message>
        <source>Left as it is in the library folder: %1</source>
        <translation>تُرك كما هو في مجلد المكتبة: %1</translation>
    </message>
    <message>
        <source>A link to a file elsewhere, so not read as a note and left as it is in the library folder: %1</source>
        <translation>رابط إلى ملف في مكان آخر، فلم يُقرأ ملاحظةً وتُرك كما هو في مجلد المكتبة: %1</translation>
    </message>
    <message>
        <source>Its name cannot be read as text, so not read as a note and left as it is in the library folder: %1</source>
        <translation>لا يُقرأ اسمه نصًّا، فلم يُقرأ ملاحظةً وتُرك كما هو في مجلد المكتبة: %1</translation>
    </message>
    <message>
        <source>Notes could not be opened: %1</source>
        <translation>تعذّر فتح الملاحظات: %1</translation>
    </message>
    <message>
        <source>What you write now is kept aside and comes back into your notes the next time Velto opens them.</source>
        <translation>ما تكتبه الآن يُحفظ جانبًا ويعود إلى ملاحظاتك في المرة التالية التي يفتحها فيها Velto.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln note(s) written while your notes could not be opened are back</source>
        <translation>
            <numerusform>لم تعد أي ملاحظة كُتبت حين تعذّر فتح ملاحظاتك</numerusform>
            <numerusform>عادت ملاحظة واحدة كُتبت حين تعذّر فتح ملاحظاتك</numerusform>
            <numerusform>عادت ملاحظتان كُتبتا حين تعذّر فتح ملاحظاتك</numerusform>
            <numerusform>عادت %Ln ملاحظات كُتبت حين تعذّر فتح ملاحظاتك</numerusform>
            <numerusform>عادت %Ln ملاحظة كُتبت حين تعذّر فتح ملاحظاتك</numerusform>
            <numerusform>عادت %Ln ملاحظة كُتبت حين تعذّر فتح ملاحظاتك</numerusform>
        </translation>
    </message>
    <message>
        <source>The note could not be saved. Your text is still here.</source>
        <translation>تعذّر حفظ الملاحظة. نصّك ما زال هنا.</translation>
    </message>
    <message>
        <source>Backed up</source>
        <translation>تم النسخ الاحتياطي</translation>
    </message>
    <message>
        <source>Could not back up notes.</source>
        <translation>تعذّر نسخ الملاحظات احتياطيًا.</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>أبدًا</translation>
    </message>
    <message>
        <source>Show in Files</source>
        <translation>إظهار في الملفات</translation>
    </message>
    <message>
        <source>The cloud folder is not there. Check that its sync app is signed in and running.</source>
        <translation>مجلد السحابة غير موجود. تحقّق من أن تطبيق المزامنة الخاص به مُسجَّل الدخول ويعمل.</translation>
    </message>
    <message>
        <source>No cloud folder is chosen. Click Choose… above and pick a folder that your sync app keeps up to date.</source>
        <translation>لم يُختر مجلد سحابة. انقر «اختيار…» أعلاه واختر مجلدًا يُبقيه تطبيق المزامنة محدَّثًا.</translation>
    </message>
    <message>
        <source>Velto can’t use the chosen cloud folder. Click Choose… above to pick another.</source>
        <translation>لا يستطيع Velto استخدام مجلد السحابة المختار. انقر «اختيار…» أعلاه لاختيار غيره.</translation>
    </message>
    <message>
        <source>On. Notes are in the cloud folder › Velto, on this computer and on your other devices.</source>
        <translation>مفعّل. الملاحظات في مجلد السحابة › Velto، على هذا الحاسوب وعلى أجهزتك الأخرى.</translation>
    </message>
    <message>
        <source>Keep notes in the cloud folder › Velto to see them on your other devices.</source>
        <translation>احفظ الملاحظات في مجلد السحابة › Velto لتراها على أجهزتك الأخرى.</translation>
    </message>
    <message>
        <source>Cloud folder › Velto</source>
        <translation>مجلد السحابة › Velto</translation>
    </message>
    <message>
        <source>Velto can’t use the chosen cloud folder</source>
        <translation>لا يستطيع Velto استخدام مجلد السحابة المختار</translation>
    </message>
    <message>
        <source>Choose a cloud folder first</source>
        <translation>اختر مجلد سحابة أولًا</translation>
    </message>
    <message>
        <source>Connect your cloud folder first</source>
        <translation>اربط مجلد السحابة أولًا</translation>
    </message>
    <message>
        <source>Notes now sync with the cloud folder</source>
        <translation>تتزامن الملاحظات الآن مع مجلد السحابة</translation>
    </message>
    <message>
        <source>Notes are now stored on this computer only</source>
        <translation>تُحفظ الملاحظات الآن على هذا الحاسوب فقط</translation>
    </message>
    <message>
        <source>Could not move notes. Nothing was changed.</source>
        <translation>تعذّر نقل الملاحظات. لم يتغيّر شيء.</translation>
    </message>
    <message>
        <source>Someone</source>
        <translation>شخص ما</translation>
    </message>
    <message>
        <source>Velto could not save your notes: the disk is full.</source>
        <translation>تعذّر على فيلتو حفظ ملاحظاتك: القرص ممتلئ.</translation>
    </message>
    <message>
        <source>Velto could not save your notes: the library folder cannot be written.</source>
        <translation>تعذّر على فيلتو حفظ ملاحظاتك: لا يمكن الكتابة في مجلد المكتبة.</translation>
    </message>
    <message>
        <source>Velto could not save your notes: its data folder cannot be written.</source>
        <translation>تعذّر على فيلتو حفظ ملاحظاتك: لا يمكن الكتابة في مجلد بياناته.</translation>
    </message>
    <message>
        <source>Velto could not save your notes: the disk reported an error.</source>
        <translation>تعذّر على فيلتو حفظ ملاحظاتك: أبلغ القرص عن خطأ.</translation>
    </message>
    <message>
        <source>Velto could not save your notes: its database is damaged or in use.</source>
        <translation>تعذّر على فيلتو حفظ ملاحظاتك: قاعدة بياناته تالفة أو قيد الاستخدام.</translation>
    </message>
    <message>
        <source>Velto could not save a note: its text could not be stored safely.</source>
        <translation>تعذّر على فيلتو حفظ ملاحظة: تعذّر تخزين نصها بأمان.</translation>
    </message>
    <message>
        <source>Velto rebuilt its index from your library folder. The damaged file was kept as %1.</source>
        <translation>أعاد فيلتو بناء فهرسه من مجلد مكتبتك. احتُفظ بالملف التالف باسم %1.</translation>
    </message>
    <message>
        <source>Some notes could not be saved</source>
        <translation>تعذّر حفظ بعض الملاحظات</translation>
    </message>
    <message>
        <source>If you quit now, the changes Velto could not save are lost.</source>
        <translation>إذا أنهيت الآن، فستضيع التغييرات التي تعذّر على فيلتو حفظها.</translation>
    </message>
    <message>
        <source>Quit Anyway</source>
        <translation>الإنهاء على أي حال</translation>
    </message>
    <message>
        <source>“%1” was deleted elsewhere while you typed; what you typed is kept as a note of its own.</source>
        <translation>حُذفت «%1» في مكان آخر بينما كنت تكتب، فحُفظ ما كتبته ملاحظةً مستقلة.</translation>
    </message>
</context>
<context>
    <name>velto::BackButton</name>
    <message>
        <source>Back to all notes</source>
        <translation>العودة إلى كل الملاحظات</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>الملاحظات</translation>
    </message>
</context>
<context>
    <name>velto::DetailView</name>
    <message numerus="yes">
        <source>%Ln word(s)</source>
        <translation>
            <numerusform>لا كلمات</numerusform>
            <numerusform>كلمة واحدة</numerusform>
            <numerusform>كلمتان</numerusform>
            <numerusform>%Ln كلمات</numerusform>
            <numerusform>%Ln كلمة</numerusform>
            <numerusform>%Ln كلمة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln word(s)</source>
        <translation>
            <numerusform>%1 من لا كلمات</numerusform>
            <numerusform>%1 من كلمة واحدة</numerusform>
            <numerusform>%1 من كلمتين</numerusform>
            <numerusform>%1 من %Ln كلمات</numerusform>
            <numerusform>%1 من %Ln كلمة</numerusform>
            <numerusform>%1 من %Ln كلمة</numerusform>
        </translation>
    </message>
    <message>
        <source>Share live</source>
        <translation>مشاركة مباشرة</translation>
    </message>
    <message>
        <source>Edited %1</source>
        <translation>عُدّلت %1</translation>
    </message>
    <message>
        <source>Delete this note permanently?</source>
        <translation>حذف هذه الملاحظة نهائيًا؟</translation>
    </message>
    <message>
        <source>This can’t be undone.</source>
        <translation>لا يمكن التراجع عن هذا.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Delete permanently</source>
        <translation>حذف نهائي</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>التنسيق</translation>
    </message>
    <message>
        <source>Pin note</source>
        <translation>تثبيت الملاحظة</translation>
    </message>
    <message>
        <source>Delete note</source>
        <translation>حذف الملاحظة</translation>
    </message>
    <message>
        <source>Join a shared note</source>
        <translation>الانضمام إلى ملاحظة مشتركة</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Unpin note</source>
        <translation>إلغاء تثبيت الملاحظة</translation>
    </message>
    <message>
        <source>Opening…</source>
        <translation>جارٍ الفتح…</translation>
    </message>
</context>
<context>
    <name>velto::EditorTextView</name>
    <message>
        <source>%1, checked</source>
        <translation>%1، محدَّد</translation>
    </message>
    <message>
        <source>%1, not checked</source>
        <translation>%1، غير محدَّد</translation>
    </message>
    <message>
        <source>Checked</source>
        <translation>محدَّد</translation>
    </message>
    <message>
        <source>Not checked</source>
        <translation>غير محدَّد</translation>
    </message>
    <message>
        <source>Align</source>
        <translation>محاذاة</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>That is the attachment itself. Choose another place for the copy.</source>
        <translation>هذا هو المرفق نفسه. اختر مكانًا آخر للنسخة.</translation>
    </message>
    <message>
        <source>The file could not be copied.</source>
        <translation>تعذّر نسخ الملف.</translation>
    </message>
    <message>
        <source>Couldn’t Save a Copy</source>
        <translation>تعذّر حفظ نسخة</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
    <message>
        <source>Save a Copy</source>
        <translation>حفظ نسخة</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>النمط</translation>
    </message>
    <message>
        <source>Outdent</source>
        <translation>إنقاص المسافة البادئة</translation>
    </message>
    <message>
        <source>Indent</source>
        <translation>زيادة المسافة البادئة</translation>
    </message>
    <message>
        <source>Uncheck</source>
        <translation>إلغاء التحديد</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>تحديد</translation>
    </message>
    <message>
        <source>Cut Line</source>
        <translation>قص السطر</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>قص</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>لصق</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>نسخ</translation>
    </message>
    <message>
        <source>Paste and Match Style</source>
        <translation>لصق ومطابقة النمط</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>تحديد الكل</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>نقل</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>التنسيق</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>الخط</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>رابط</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>إدراج</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>تغيير الحجم</translation>
    </message>
    <message>
        <source>Divider</source>
        <translation>فاصل</translation>
    </message>
    <message>
        <source>Spelling Change</source>
        <translation>تصحيح إملائي</translation>
    </message>
    <message>
        <source>Smart Dash</source>
        <translation>شرطة ذكية</translation>
    </message>
    <message>
        <source>Smart Quote</source>
        <translation>علامة اقتباس ذكية</translation>
    </message>
    <message>
        <source>No Guesses Found</source>
        <translation>لا توجد اقتراحات</translation>
    </message>
    <message>
        <source>Ignore Spelling</source>
        <translation>تجاهل الإملاء</translation>
    </message>
    <message>
        <source>Learn Spelling</source>
        <translation>تعلّم الإملاء</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>ملاحظة</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>تراجع عن %1</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>إعادة %1</translation>
    </message>
    <message>
        <source>Link removed</source>
        <translation>أُزيل الرابط</translation>
    </message>
    <message>
        <source>New link</source>
        <translation>رابط جديد</translation>
    </message>
    <message>
        <source>Link for “%1”</source>
        <translation>رابط لـ «%1»</translation>
    </message>
    <message>
        <source>Link added</source>
        <translation>أُضيف الرابط</translation>
    </message>
    <message>
        <source>Link changed</source>
        <translation>تغيّر الرابط</translation>
    </message>
</context>
<context>
    <name>velto::FindBar</name>
    <message>
        <source>Find in Note</source>
        <translation>البحث في الملاحظة</translation>
    </message>
    <message>
        <source>Previous match</source>
        <translation>التطابق السابق</translation>
    </message>
    <message>
        <source>Next match</source>
        <translation>التطابق التالي</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>تم</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>لا توجد تطابقات</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln match(es)</source>
        <translation>
            <numerusform>%1 من لا تطابقات</numerusform>
            <numerusform>%1 من تطابق واحد</numerusform>
            <numerusform>%1 من تطابقين</numerusform>
            <numerusform>%1 من %Ln تطابقات</numerusform>
            <numerusform>%1 من %Ln تطابقًا</numerusform>
            <numerusform>%1 من %Ln تطابق</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>velto::FolderNames</name>
    <message>
        <source>New Folder</source>
        <translation>مجلد جديد</translation>
    </message>
    <message>
        <source>New Folder %1</source>
        <translation>مجلد جديد %1</translation>
    </message>
</context>
<context>
    <name>velto::LinkEditor</name>
    <message>
        <source>Paste or type a link</source>
        <translation>الصق رابطًا أو اكتبه</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>تم</translation>
    </message>
</context>
<context>
    <name>velto::LiveMark</name>
    <message>
        <source>View only</source>
        <translation>للعرض فقط</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>مباشر</translation>
    </message>
</context>
<context>
    <name>velto::NotSavedMark</name>
    <message>
        <source>Not saved</source>
        <translation>لم تُحفظ</translation>
    </message>
</context>
<context>
    <name>velto::NoteExporter</name>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Markdown (*.%1)</source>
        <translation>Markdown (*.%1)</translation>
    </message>
    <message>
        <source>Plain text (*.%1)</source>
        <translation>نص عادي (*.%1)</translation>
    </message>
    <message>
        <source>Couldn’t export “%1”: %2</source>
        <translation>تعذّر تصدير «%1»: %2</translation>
    </message>
    <message>
        <source>Choose a folder for your notes.</source>
        <translation>اختر مجلدًا لملاحظاتك.</translation>
    </message>
    <message>
        <source>There are no notes to export.</source>
        <translation>لا توجد ملاحظات لتصديرها.</translation>
    </message>
    <message numerus="yes">
        <source>Exported %Ln note(s)</source>
        <translation>
            <numerusform>لم تُصدَّر أي ملاحظة</numerusform>
            <numerusform>صُدِّرت ملاحظة واحدة</numerusform>
            <numerusform>صُدِّرت ملاحظتان</numerusform>
            <numerusform>صُدِّرت %Ln ملاحظات</numerusform>
            <numerusform>صُدِّرت %Ln ملاحظة</numerusform>
            <numerusform>صُدِّرت %Ln ملاحظة</numerusform>
        </translation>
    </message>
    <message>
        <source>Show</source>
        <translation>إظهار</translation>
    </message>
    <message>
        <source>Couldn’t export the notes: %1</source>
        <translation>تعذّر تصدير الملاحظات: %1</translation>
    </message>
    <message numerus="yes">
        <source>%Ln couldn’t be written: %1</source>
        <translation>
            <numerusform>لم يتعذّر كتابة أي ملف: %1</numerusform>
            <numerusform>تعذّرت كتابة ملف واحد: %1</numerusform>
            <numerusform>تعذّرت كتابة ملفين: %1</numerusform>
            <numerusform>تعذّرت كتابة %Ln ملفات: %1</numerusform>
            <numerusform>تعذّرت كتابة %Ln ملفًا: %1</numerusform>
            <numerusform>تعذّرت كتابة %Ln ملف: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>velto::NoteImporter</name>
    <message>
        <source>Added to Velto</source>
        <translation>أُضيفت إلى فيلتو</translation>
    </message>
    <message numerus="yes">
        <source>Added %Ln note(s)</source>
        <translation>
            <numerusform>لم تُضف أي ملاحظة</numerusform>
            <numerusform>أُضيفت ملاحظة واحدة</numerusform>
            <numerusform>أُضيفت ملاحظتان</numerusform>
            <numerusform>أُضيفت %Ln ملاحظات</numerusform>
            <numerusform>أُضيفت %Ln ملاحظة</numerusform>
            <numerusform>أُضيفت %Ln ملاحظة</numerusform>
        </translation>
    </message>
    <message>
        <source>Some files couldn’t be opened.</source>
        <translation>تعذّر فتح بعض الملفات.</translation>
    </message>
    <message>
        <source>That file is too large.</source>
        <translation>هذا الملف كبير جدًا.</translation>
    </message>
    <message>
        <source>That file isn’t text.</source>
        <translation>هذا الملف ليس نصًا.</translation>
    </message>
    <message>
        <source>Velto can’t open that kind of file.</source>
        <translation>لا يستطيع فيلتو فتح هذا النوع من الملفات.</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>استيراد</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>الملاحظات</translation>
    </message>
    <message>
        <source>Importing %1 of %2: %3… %4%</source>
        <comment>file number, files, file name, percent</comment>
        <translation>جارٍ استيراد %1 من %2: %3… %4٪</translation>
    </message>
    <message>
        <source>Importing %1… %2%</source>
        <comment>file name, percent</comment>
        <translation>جارٍ استيراد %1… %2٪</translation>
    </message>
</context>
<context>
    <name>velto::NoteList</name>
    <message>
        <source>Today</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>أمس</translation>
    </message>
    <message>
        <source>Previous 7 days</source>
        <translation>الأيام السبعة السابقة</translation>
    </message>
    <message>
        <source>Previous 30 days</source>
        <translation>الأيام الثلاثون السابقة</translation>
    </message>
    <message>
        <source>Pinned</source>
        <translation>مثبّتة</translation>
    </message>
    <message>
        <source>All Notes</source>
        <translation>كل الملاحظات</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>مباشر</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>مجلد</translation>
    </message>
</context>
<context>
    <name>velto::Preferences</name>
    <message>
        <source>Could not change this. Check that your autostart folder can be written and try again.</source>
        <translation>تعذّر تغيير هذا. تحقّق من إمكانية الكتابة في مجلد التشغيل التلقائي ثم أعد المحاولة.</translation>
    </message>
</context>
<context>
    <name>velto::RecentRow</name>
    <message>
        <source>New Note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
</context>
<context>
    <name>velto::RootView</name>
    <message>
        <source>That doesn’t look like a Velto invite link.</source>
        <translation>لا يبدو هذا رابط دعوة من فيلتو.</translation>
    </message>
    <message>
        <source>Something went wrong</source>
        <translation>حدث خطأ ما</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
</context>
<context>
    <name>velto::TrashNotice</name>
    <message>
        <source>Restore</source>
        <translation>استعادة</translation>
    </message>
    <message>
        <source>In Recently Deleted</source>
        <translation>في المحذوفة مؤخرًا</translation>
    </message>
</context>
<context>
    <name>velto::TrayPanel</name>
    <message>
        <source>Saved</source>
        <translation>حُفظت</translation>
    </message>
    <message>
        <source>Quick Note</source>
        <translation>ملاحظة سريعة</translation>
    </message>
    <message>
        <source>Jot something down. The first line becomes the title.</source>
        <translation>دوّن شيئًا. يصبح السطر الأول العنوان.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>الأحدث</translation>
    </message>
    <message>
        <source>Open Velto</source>
        <translation>فتح فيلتو</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>الإعدادات…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>%1 to save</source>
        <translation>%1 للحفظ</translation>
    </message>
</context>
<context>
    <name>velto::VeltoCommands</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;ملف</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;تحرير</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;عرض</translation>
    </message>
    <message>
        <source>&amp;Note</source>
        <translation>م&amp;لاحظة</translation>
    </message>
    <message>
        <source>F&amp;ormat</source>
        <translation>ت&amp;نسيق</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>م&amp;ساعدة</translation>
    </message>
    <message>
        <source>About Velto</source>
        <translation>حول فيلتو</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>التحقق من التحديثات…</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>نافذة جديدة</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>مجلد جديد</translation>
    </message>
    <message>
        <source>Open in New Window</source>
        <translation>فتح في نافذة جديدة</translation>
    </message>
    <message>
        <source>Join Shared Note…</source>
        <translation>الانضمام إلى ملاحظة مشتركة…</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>استيراد…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>تصدير…</translation>
    </message>
    <message>
        <source>Export All…</source>
        <translation>تصدير الكل…</translation>
    </message>
    <message>
        <source>Quick Note…</source>
        <translation>ملاحظة سريعة…</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>إغلاق النافذة</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>تراجع</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>إعادة</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>قص</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>نسخ</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>لصق</translation>
    </message>
    <message>
        <source>Paste and Match Style</source>
        <translation>لصق ومطابقة النمط</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>تحديد الكل</translation>
    </message>
    <message>
        <source>Find in Note</source>
        <translation>البحث في الملاحظة</translation>
    </message>
    <message>
        <source>Search All Notes</source>
        <translation>البحث في كل الملاحظات</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>الإعدادات…</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>المظهر</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>السمة</translation>
    </message>
    <message>
        <source>Paper Texture</source>
        <translation>ملمس الورق</translation>
    </message>
    <message>
        <source>Typeface</source>
        <translation>نوع الخط</translation>
    </message>
    <message>
        <source>Bigger Text</source>
        <translation>نص أكبر</translation>
    </message>
    <message>
        <source>Smaller Text</source>
        <translation>نص أصغر</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>الحجم الفعلي</translation>
    </message>
    <message>
        <source>Pin Note</source>
        <translation>تثبيت الملاحظة</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>نقل إلى</translation>
    </message>
    <message>
        <source>Share Live…</source>
        <translation>مشاركة مباشرة…</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>تكرار</translation>
    </message>
    <message>
        <source>All Notes</source>
        <translation>كل الملاحظات</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>حذف الملاحظة</translation>
    </message>
    <message>
        <source>Show Formatting</source>
        <translation>إظهار التنسيق</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>غامق</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>مائل</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>تسطير</translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation>يتوسطه خط</translation>
    </message>
    <message>
        <source>Link…</source>
        <translation>رابط…</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>عنوان</translation>
    </message>
    <message>
        <source>Heading</source>
        <translation>عنوان رئيسي</translation>
    </message>
    <message>
        <source>Subheading</source>
        <translation>عنوان فرعي</translation>
    </message>
    <message>
        <source>Heading 4</source>
        <translation>عنوان ٤</translation>
    </message>
    <message>
        <source>Heading 5</source>
        <translation>عنوان ٥</translation>
    </message>
    <message>
        <source>Heading 6</source>
        <translation>عنوان ٦</translation>
    </message>
    <message>
        <source>Smaller Headings</source>
        <translation>عناوين أصغر</translation>
    </message>
    <message>
        <source>Body</source>
        <translation>نص أساسي</translation>
    </message>
    <message>
        <source>Monospaced</source>
        <translation>أحادي المسافة</translation>
    </message>
    <message>
        <source>Quote</source>
        <translation>اقتباس</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>الخط</translation>
    </message>
    <message>
        <source>Text Color</source>
        <translation>لون النص</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>الافتراضي</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>تمييز</translation>
    </message>
    <message>
        <source>None</source>
        <translation>بلا</translation>
    </message>
    <message>
        <source>Insert Image or File…</source>
        <translation>إدراج صورة أو ملف…</translation>
    </message>
    <message>
        <source>Insert Divider</source>
        <translation>إدراج فاصل</translation>
    </message>
    <message>
        <source>Bulleted List</source>
        <translation>قائمة نقطية</translation>
    </message>
    <message>
        <source>Numbered List</source>
        <translation>قائمة مرقّمة</translation>
    </message>
    <message>
        <source>Checklist</source>
        <translation>قائمة تحقق</translation>
    </message>
    <message>
        <source>Indent</source>
        <translation>زيادة المسافة البادئة</translation>
    </message>
    <message>
        <source>Outdent</source>
        <translation>إنقاص المسافة البادئة</translation>
    </message>
    <message>
        <source>Unpin Note</source>
        <translation>إلغاء تثبيت الملاحظة</translation>
    </message>
    <message>
        <source>Sharing Live…</source>
        <translation>المشاركة المباشرة…</translation>
    </message>
    <message>
        <source>Install Available Update…</source>
        <translation>تثبيت التحديث المتاح…</translation>
    </message>
    <message>
        <source>Check or Uncheck</source>
        <translation>تحديد أو إلغاء التحديد</translation>
    </message>
</context>
<context>
    <name>velto::VideoControls</name>
    <message>
        <source>Video controls</source>
        <translation>أدوات التحكم بالفيديو</translation>
    </message>
</context>
<context>
    <name>velto::WindowModel</name>
    <message numerus="yes">
        <source>%Ln edited note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>لم تُنقل أي ملاحظة معدّلة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظة معدّلة واحدة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظتان معدّلتان إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %Ln ملاحظات معدّلة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %Ln ملاحظة معدّلة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %Ln ملاحظة معدّلة إلى المحذوفة مؤخرًا</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>لم تُنقل أي ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظة واحدة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظتان إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %Ln ملاحظات إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %Ln ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %Ln ملاحظة إلى المحذوفة مؤخرًا</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln note(s) restored</source>
        <translation>
            <numerusform>لم تُستعد أي ملاحظة</numerusform>
            <numerusform>استُعيدت ملاحظة واحدة</numerusform>
            <numerusform>استُعيدت ملاحظتان</numerusform>
            <numerusform>استُعيدت %Ln ملاحظات</numerusform>
            <numerusform>استُعيدت %Ln ملاحظة</numerusform>
            <numerusform>استُعيدت %Ln ملاحظة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Folder deleted, %Ln note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>حُذف المجلد، ولم تُنقل أي ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت ملاحظة واحدة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت ملاحظتان إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت %Ln ملاحظات إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت %Ln ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت %Ln ملاحظة إلى المحذوفة مؤخرًا</numerusform>
        </translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>تراجع</translation>
    </message>
    <message>
        <source>Pinned to the top</source>
        <translation>ثُبّتت في الأعلى</translation>
    </message>
    <message>
        <source>Unpinned</source>
        <translation>أُلغي التثبيت</translation>
    </message>
    <message>
        <source>Moved to %1</source>
        <translation>نُقلت إلى %1</translation>
    </message>
    <message>
        <source>All Notes</source>
        <translation>كل الملاحظات</translation>
    </message>
    <message>
        <source> copy</source>
        <translation> (نسخة)</translation>
    </message>
    <message>
        <source>Duplicated</source>
        <translation>تم التكرار</translation>
    </message>
    <message>
        <source>Note moved to Recently Deleted</source>
        <translation>نُقلت الملاحظة إلى المحذوفة مؤخرًا</translation>
    </message>
    <message>
        <source>Note restored</source>
        <translation>استُعيدت الملاحظة</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>أُزيلت</translation>
    </message>
    <message>
        <source>This note was deleted on another device</source>
        <translation>حُذفت هذه الملاحظة على جهاز آخر</translation>
    </message>
    <message>
        <source>This note was changed by a newer version of Velto</source>
        <translation>غيّر إصدار أحدث من فيلتو هذه الملاحظة</translation>
    </message>
    <message>
        <source>Folder deleted</source>
        <translation>حُذف المجلد</translation>
    </message>
    <message>
        <source>Left the note</source>
        <translation>غادرت الملاحظة</translation>
    </message>
    <message>
        <source>New link ready. The old one no longer works.</source>
        <translation>الرابط الجديد جاهز. لم يعد الرابط القديم يعمل.</translation>
    </message>
    <message>
        <source>Removed %1</source>
        <translation>أُزيل %1</translation>
    </message>
    <message>
        <source>New Link</source>
        <translation>رابط جديد</translation>
    </message>
    <message>
        <source>%1 joined</source>
        <translation>انضم %1</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>غادر %1</translation>
    </message>
    <message>
        <source>You can only view this note now</source>
        <translation>يمكنك الآن عرض هذه الملاحظة فقط</translation>
    </message>
    <message>
        <source>You can edit again</source>
        <translation>يمكنك التحرير مجددًا</translation>
    </message>
    <message>
        <source>Sorted by hand</source>
        <translation>مرتّبة يدويًا</translation>
    </message>
    <message>
        <source>This note was deleted on another device. What you typed is kept as a note of its own.</source>
        <translation>حُذفت هذه الملاحظة على جهاز آخر. وحُفظ ما كتبته ملاحظةً مستقلة.</translation>
    </message>
    <message>
        <source>This note was changed by a newer version of Velto. What you typed is kept as a note of its own.</source>
        <translation>غيّر إصدار أحدث من فيلتو هذه الملاحظة. وحُفظ ما كتبته ملاحظةً مستقلة.</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>ملاحظة جديدة</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>an action and the keys that run it</comment>
        <translation>%1: %2</translation>
    </message>
</context>
</TS>
