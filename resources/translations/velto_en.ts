<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Gallery</name>
    <message numerus="yes">
        <source>%n selected</source>
        <translation>
            <numerusform>%n selected</numerusform>
            <numerusform>%n selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %n note(s) permanently?</source>
        <translation>
            <numerusform>Delete %n note permanently?</numerusform>
            <numerusform>Delete %n notes permanently?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n result(s)</source>
        <translation>
            <numerusform>%n result</numerusform>
            <numerusform>%n results</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete all %n note(s) permanently?</source>
        <translation>
            <numerusform>Delete %n note permanently?</numerusform>
            <numerusform>Delete all %n notes permanently?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>velto::AppModel</name>
    <message numerus="yes">
        <source>Added %n note(s)</source>
        <translation>
            <numerusform>Added %n note</numerusform>
            <numerusform>Added %n notes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n edited note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>%n edited note moved to Recently Deleted</numerusform>
            <numerusform>%n edited notes moved to Recently Deleted</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>%n note moved to Recently Deleted</numerusform>
            <numerusform>%n notes moved to Recently Deleted</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n note(s) restored</source>
        <translation>
            <numerusform>%n note restored</numerusform>
            <numerusform>%n notes restored</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Folder deleted, %n note(s) moved to Recently Deleted</source>
        <translation>
            <numerusform>Folder deleted, %n note moved to Recently Deleted</numerusform>
            <numerusform>Folder deleted, %n notes moved to Recently Deleted</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported %n note(s)</source>
        <translation>
            <numerusform>Exported %n note</numerusform>
            <numerusform>Exported %n notes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>velto::DetailView</name>
    <message numerus="yes">
        <source>%n word(s)</source>
        <translation>
            <numerusform>%n word</numerusform>
            <numerusform>%n words</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n word(s)</source>
        <translation>
            <numerusform>%1 of %n word</numerusform>
            <numerusform>%1 of %n words</numerusform>
        </translation>
    </message>
</context>
</TS>
