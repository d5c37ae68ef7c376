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
        <translation type="unfinished"></translation>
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
        <source>Export Note</source>
        <translation>تصدير الملاحظة</translation>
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
    <name>ImageViewer</name>
    <message>
        <source>Image</source>
        <translation>صورة</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>Gallery</name>
    <message numerus="yes">
        <source>%n selected</source>
        <translation>
            <numerusform>لم تُحدَّد أي ملاحظة</numerusform>
            <numerusform>ملاحظة واحدة محددة</numerusform>
            <numerusform>ملاحظتان محددتان</numerusform>
            <numerusform>%n ملاحظات محددة</numerusform>
            <numerusform>%n ملاحظة محددة</numerusform>
            <numerusform>%n ملاحظة محددة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n note(s) permanently?</source>
        <translation>
            <numerusform>حذف %n ملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف ملاحظة واحدة نهائيًا؟</numerusform>
            <numerusform>حذف ملاحظتين نهائيًا؟</numerusform>
            <numerusform>حذف %n ملاحظات نهائيًا؟</numerusform>
            <numerusform>حذف %n ملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف %n ملاحظة نهائيًا؟</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n result(s)</source>
        <translation>
            <numerusform>لا نتائج</numerusform>
            <numerusform>نتيجة واحدة</numerusform>
            <numerusform>نتيجتان</numerusform>
            <numerusform>%n نتائج</numerusform>
            <numerusform>%n نتيجة</numerusform>
            <numerusform>%n نتيجة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete all %n note(s) permanently?</source>
        <translation>
            <numerusform>حذف %n ملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظة نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظتين نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظات الـ%n نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظات الـ%n نهائيًا؟</numerusform>
            <numerusform>حذف الملاحظات الـ%n نهائيًا؟</numerusform>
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
        <source>This copy of Velto can’t reach the cloud folder.</source>
        <translation>لا تستطيع هذه النسخة من Velto الوصول إلى مجلد السحابة.</translation>
    </message>
    <message>
        <source>Download the latest version from %1.</source>
        <translation>نزّل أحدث إصدار من %1.</translation>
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
        <source>This copy of Velto can’t reach the cloud folder</source>
        <translation>لا تستطيع هذه النسخة من Velto الوصول إلى مجلد السحابة</translation>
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
</context>
<context>
    <name>velto::AppModel</name>
    <message numerus="yes">
        <source>Added %n note(s)</source>
        <translation>
            <numerusform>لم تُضف أي ملاحظة</numerusform>
            <numerusform>أُضيفت ملاحظة واحدة</numerusform>
            <numerusform>أُضيفت ملاحظتان</numerusform>
            <numerusform>أُضيفت %n ملاحظات</numerusform>
            <numerusform>أُضيفت %n ملاحظة</numerusform>
            <numerusform>أُضيفت %n ملاحظة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n edited note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>لم تُنقل أي ملاحظة معدّلة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظة معدّلة واحدة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظتان معدّلتان إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %n ملاحظات معدّلة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %n ملاحظة معدّلة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %n ملاحظة معدّلة إلى المحذوفة مؤخرًا</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>لم تُنقل أي ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظة واحدة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت ملاحظتان إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %n ملاحظات إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %n ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>نُقلت %n ملاحظة إلى المحذوفة مؤخرًا</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n note(s) restored</source>
        <translation>
            <numerusform>لم تُستعد أي ملاحظة</numerusform>
            <numerusform>استُعيدت ملاحظة واحدة</numerusform>
            <numerusform>استُعيدت ملاحظتان</numerusform>
            <numerusform>استُعيدت %n ملاحظات</numerusform>
            <numerusform>استُعيدت %n ملاحظة</numerusform>
            <numerusform>استُعيدت %n ملاحظة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Folder deleted, %n note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>حُذف المجلد، ولم تُنقل أي ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت ملاحظة واحدة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت ملاحظتان إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت %n ملاحظات إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت %n ملاحظة إلى المحذوفة مؤخرًا</numerusform>
            <numerusform>حُذف المجلد، ونُقلت %n ملاحظة إلى المحذوفة مؤخرًا</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported %n note(s)</source>
        <translation>
            <numerusform>لم تُصدَّر أي ملاحظة</numerusform>
            <numerusform>صُدِّرت ملاحظة واحدة</numerusform>
            <numerusform>صُدِّرت ملاحظتان</numerusform>
            <numerusform>صُدِّرت %n ملاحظات</numerusform>
            <numerusform>صُدِّرت %n ملاحظة</numerusform>
            <numerusform>صُدِّرت %n ملاحظة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n couldn’t be written: %1</source>
        <translation>
            <numerusform>لم يتعذّر كتابة أي ملف: %1</numerusform>
            <numerusform>تعذّرت كتابة ملف واحد: %1</numerusform>
            <numerusform>تعذّرت كتابة ملفين: %1</numerusform>
            <numerusform>تعذّرت كتابة %n ملفات: %1</numerusform>
            <numerusform>تعذّرت كتابة %n ملفًا: %1</numerusform>
            <numerusform>تعذّرت كتابة %n ملف: %1</numerusform>
        </translation>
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
<context>
    <name>velto::VeltoToggle</name>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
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
        <source>Show Velto in the menu bar</source>
        <translation>إظهار فيلتو في شريط القوائم</translation>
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
</context>
<context>
    <name>velto::DetailView</name>
    <message numerus="yes">
        <source>%n word(s)</source>
        <translation>
            <numerusform>لا كلمات</numerusform>
            <numerusform>كلمة واحدة</numerusform>
            <numerusform>كلمتان</numerusform>
            <numerusform>%n كلمات</numerusform>
            <numerusform>%n كلمة</numerusform>
            <numerusform>%n كلمة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n word(s)</source>
        <translation>
            <numerusform>%1 من لا كلمات</numerusform>
            <numerusform>%1 من كلمة واحدة</numerusform>
            <numerusform>%1 من كلمتين</numerusform>
            <numerusform>%1 من %n كلمات</numerusform>
            <numerusform>%1 من %n كلمة</numerusform>
            <numerusform>%1 من %n كلمة</numerusform>
        </translation>
    </message>
</context>
</TS>
